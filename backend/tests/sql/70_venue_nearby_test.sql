-- Nearby places of a directory venue by persona: a user place added by those who may change a
-- tour playing the venue (bounded, stamped as a user place by the caller), the two refresh steps
-- out of the REST interface's reach and limited to one refresh a day, and the user places kept
-- across a refresh.
begin;
\ir lib/fixture.psql

-- Tour A1 plays venue-1 (Hall, Leeds) by name and city, and its date is linked to it by id.
update public.tour_dates set name = 'The Hall', city = 'Leeds' where id = 'date-a1';
insert into private.tour_date_venue_links (tour_date_id, venue_id, linked_by)
values ('date-a1', 'venue-1', '00000000-0000-0000-0000-000000000003');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases values
  ('editor',      $$select public.append_venue_nearby_place('venue-1', '{"name": " Late Cafe ", "category": "coffee", "source": "google", "id": "forged"}')$$, 'ok:1', 'a writer of a tour playing the venue adds a place'),
  ('tour_viewer', $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "coffee"}')$$, '42501', 'a reader of another tour cannot add'),
  ('stranger',    $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "coffee"}')$$, '42501', 'a stranger cannot add'),
  ('anonymous',   $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "coffee"}')$$, '42501', 'a signed-out caller cannot add'),
  ('editor',      $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "casino"}')$$, '22023', 'an unknown category is refused'),
  ('editor',      $$select public.append_venue_nearby_place('venue-1', '{"name": "  ", "category": "coffee"}')$$, '22023', 'a place needs a name'),
  ('editor',      $$select public.append_venue_nearby_place('nope', '{"name": "X", "category": "coffee"}')$$, 'P0002', 'a missing venue is venue_not_found'),
  ('stranger',    $$select private.claim_venue_nearby_refresh('venue-1')$$, '42501', 'a stranger cannot start a refresh'),
  ('stranger',    $$select private.store_venue_nearby_places('venue-1', '[]')$$, '42501', 'a stranger cannot store fetched places'),
  ('editor',      $$select private.claim_venue_nearby_refresh('venue-1')$$, 'ok:1', 'a writer starts a refresh');

select plan((select count(*)::int from cases) + 5);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

select tests.act_as('editor');
select public.append_venue_nearby_place('venue-1',
  '{"name": " Late Cafe ", "category": "coffee", "source": "google", "id": "forged"}');
reset role;
select is((select jsonb_build_array(p ->> 'name', p ->> 'source', p ->> 'added_by', p ->> 'id' = 'forged')
             from public.venues v, jsonb_array_elements(v.nearby_places) p where v.id = 'venue-1'),
          '["Late Cafe", "user", "00000000-0000-0000-0000-000000000003", false]'::jsonb,
          'the place is trimmed and stamped as the caller''s user place');

select tests.act_as('editor');
select private.store_venue_nearby_places('venue-1',
  '[{"id": "G1", "name": "Near Cafe", "category": "coffee", "source": "google", "distance_m": 120}]');
reset role;
select is((select jsonb_agg(p ->> 'name' order by p ->> 'name') from public.venues v,
                  jsonb_array_elements(v.nearby_places) p where v.id = 'venue-1'),
          '["Late Cafe", "Near Cafe"]'::jsonb, 'a refresh keeps the user places');
select isnt((select nearby_places_fetched_at from public.venues where id = 'venue-1'), null,
            'the refresh is stamped');
select is(tests.run_as('editor', $$select private.claim_venue_nearby_refresh('venue-1')$$), 'P0001',
          'a second refresh within 24 hours is refused');
select is(tests.run_as('editor', $$select private.store_venue_nearby_places('venue-1', '[]')$$), 'P0001',
          'and cannot store either');

select * from finish();
rollback;
