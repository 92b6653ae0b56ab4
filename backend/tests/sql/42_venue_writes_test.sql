-- Attacks on the shared venue directory by a signed-in stranger whose own date is named like a
-- directory venue: no direct row writes, seeds only through the checked procedures, no
-- contribution without a link by id from a date the caller may change (the date's text decides
-- nothing), no public row named after a date's title when a date is opened, and no free text
-- of one user in another user's lookup answer. Each is refused and changes nothing.
begin;
\ir lib/fixture.psql

-- Venue-1 (Hall, Leeds, GB) is played by the team's date A1, linked by id. The stranger's own
-- tour has a date named like it, a date of a venue not in the directory, and a seeded venue.
update public.tour_dates set name = 'The Hall', city = 'Leeds', country = 'GB' where id = 'date-a1';
insert into private.tour_date_venue_links (tour_date_id, venue_id, linked_by)
values ('date-a1', 'venue-1', '00000000-0000-0000-0000-000000000003');
insert into public.venues (id, name, city, country, created_by) values
  ('venue-2', 'Arena', 'Leeds', 'GB', null),
  ('venue-s', 'Own Bar', 'York', null, '00000000-0000-0000-0000-000000000004');
insert into public.artists (id, name, owner_email) values ('artist-s', 'Stranger Band', 'stranger@q.test');
insert into public.tours (id, name, artist_id, artist_name) values ('tour-s1', 'S One', 'artist-s', 'Stranger Band');
insert into public.tour_dates (id, tour_id, date, name, city, country, day_type) values
  ('date-s1', 'tour-s1', '2025-02-01', 'Hall', 'Leeds', 'GB', null),
  ('date-s2', 'tour-s1', '2025-02-02', 'Key Club, upstairs', 'Leeds', 'GB', 'show_day'),
  ('date-s3', 'tour-s1', '2025-02-03', 'Travel', 'Leeds', 'GB', 'travel_day'),
  ('date-s4', 'tour-s1', '2025-02-04', 'Secret warm-up', 'Leeds', 'GB', 'show_day');
insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-1/1-evil.pdf');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases values
  -- Direct writes of directory rows.
  ('stranger',  $$insert into venues (name, city, tech_specs_url) values ('Evil', 'Leeds', 'javascript:alert(1)')$$, '42501', 'a directory venue is not inserted directly'),
  ('stranger',  $$update venues set tech_specs_url = 'javascript:alert(1)' where id = 'venue-1'$$, 'ok:0', 'nor another venue updated'),
  ('stranger',  $$update venues set spec_pdf_urls = '[{"url": "javascript:alert(1)"}]' where id = 'venue-s'$$, 'ok:0', 'nor even the venue the caller created'),
  ('stranger',  $$delete from venues where id = 'venue-s'$$, 'ok:0', 'nor deleted'),
  -- Seeds: the caller's own show date, known fields, bounded, http(s) addresses only.
  ('stranger',  $$select public.seed_canonical_venue('date-a1', '{}')$$, '42501', 'a seed from another team''s date is refused'),
  ('anonymous', $$select public.seed_canonical_venue('date-s2', '{}')$$, '42501', 'a signed-out caller cannot seed'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"website": "javascript:alert(1)"}')$$, '22023', 'a script address is refused'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"website": "data:text/html,x"}')$$, '22023', 'a data address is refused'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"google_maps_url": "javascript://x%0aalert(1)"}')$$, '22023', 'a script map address is refused'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"tech_specs_url": "https://x.test/a.pdf"}')$$, '22023', 'a seed carries no tech spec'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"spec_pdf_urls": []}')$$, '22023', 'nor documents'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"nearby_places": []}')$$, '22023', 'nor nearby places'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"name": "Other"}')$$, '22023', 'nor a name of its own'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', jsonb_build_object('parking_info', repeat('x', 2001)))$$, '22001', 'an oversized field is refused'),
  ('stranger',  $$select public.seed_canonical_venue('date-s3', '{}')$$, '22023', 'a travel day seeds nothing'),
  ('stranger',  $$select public.seed_canonical_venue('date-s1', '{}')$$, '23505', 'a date that already plays a directory venue seeds no twin'),
  ('stranger',  $$select public.seed_canonical_venue('date-s2', '{"website": "www.keyclub.test", "phone": "0113 2", "capacity": 400, "latitude": 53.8}')$$, 'ok:1', 'the caller''s own show date seeds its venue'),
  -- Contributions need a link by id from a date the caller may change.
  ('stranger',  $$select public.append_venue_nearby_place('venue-1', '{"name": "Evil", "category": "food"}')$$, '42501', 'a date named like the venue adds no place'),
  ('stranger',  $$select public.append_venue_spec_pdf('venue-1', 'http://h/storage/v1/object/public/venue-specs/venue-1/1-evil.pdf', 'Spec')$$, '42501', 'nor attaches a document'),
  ('stranger',  $$insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-1/2-evil.pdf')$$, '42501', 'nor stores a spec file'),
  ('stranger',  $$select private.claim_venue_nearby_refresh('venue-1')$$, '42501', 'nor refreshes the places'),
  ('stranger',  $$select public.link_tour_date_venue('date-a1', 'venue-1')$$, '42501', 'another team''s date is not linked'),
  ('stranger',  $$select public.link_tour_date_venue('date-s1', 'no-such-venue')$$, 'P0002', 'a date is linked only to a directory venue'),
  ('stranger',  $$select public.link_tour_date_venue('date-s3', 'venue-1')$$, '22023', 'and only from a show day'),
  ('stranger',  $$insert into private.tour_date_venue_links values ('date-a1', 'venue-1', 'x')$$, '42501', 'links are not written directly'),
  ('viewer',    $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "food"}')$$, '42501', 'a reader of the linked date adds no place'),
  ('editor',    $$select public.append_venue_nearby_place('venue-1', '{"name": "Late Cafe", "category": "coffee"}')$$, 'ok:1', 'a writer of the linked date adds a place');

select plan((select count(*)::int from cases) + 17);
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;
select is((select count(*)::int from public.venues where name in ('Evil', 'Key Club', 'Other')), 0,
          'no refused or undone seed left a row');
select is((select jsonb_build_array(tech_specs_url, spec_pdf_urls, nearby_places) from public.venues
            where id = 'venue-1'), '[null, null, null]'::jsonb, 'the shared venue is unchanged');

-- A seed takes its name, city and country from the date, stamps the caller and links the date.
select tests.act_as('stranger');
select public.seed_canonical_venue('date-s2', '{"website": "www.keyclub.test", "capacity": "400 standing"}');
reset role;
select is((select jsonb_build_array(v.name, v.city, v.country, v.website, v.capacity, v.created_by, l.tour_date_id)
             from public.venues v join private.tour_date_venue_links l on l.venue_id = v.id
            where v.name = 'Key Club'),
          '["Key Club", "Leeds", "GB", "www.keyclub.test", 400, "00000000-0000-0000-0000-000000000004", "date-s2"]'::jsonb,
          'the seed is the date''s venue, made by the caller, with the date linked');

-- The link is the team's choice, by id: renaming the team's date to another city keeps it, and
-- the stranger's date, named exactly like the venue, gets nothing by its name. A stranger who
-- links its own date contributes in its own name only, and loses the right once the date is no
-- longer a show day.
update public.tour_dates set name = 'Somewhere Else', city = 'York' where id = 'date-a1';
select is(tests.run_as('editor', $$select jsonb_array_length(public.append_venue_nearby_place('venue-1', '{"name": "Night Bus", "category": "food"}'))$$),
          'ok:1', 'a renamed date keeps the venue its team chose');
select is(tests.run_as('stranger', $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "food"}')$$),
          '42501', 'a date named like the venue still adds nothing without a link');
select tests.act_as('stranger');
select public.link_tour_date_venue('date-s1', 'venue-1');
select public.append_venue_nearby_place('venue-1', '{"name": "Stranger Cafe", "category": "coffee"}');
reset role;
select is((select p ->> 'added_by' from public.venues v, jsonb_array_elements(v.nearby_places) p
            where v.id = 'venue-1' and p ->> 'name' = 'Stranger Cafe'),
          '00000000-0000-0000-0000-000000000004', 'a linked contribution names its author');
update public.tour_dates set day_type = 'travel_day' where id = 'date-s1';
select is(tests.run_as('stranger', $$select public.append_venue_nearby_place('venue-1', '{"name": "X", "category": "food"}')$$),
          '42501', 'a date that is no longer a show day no longer carries the right');

-- Opening a date adds a venue only from the place service's answer the server kept: named as
-- the service names the place, never after the date's title, and once per place.
select is(tests.run_as('stranger', $$select public.seed_looked_up_venue('date-s4')$$), 'P0002',
          'a date the service was not asked about adds nothing');
select tests.act_as('stranger');
insert into public.global_venue_details (venue_name, city, country, address, created_by)
values ('Secret warm-up', 'Leeds', 'GB', '1 Own St', '00000000-0000-0000-0000-000000000004');
reset role;
select is(tests.run_as('stranger', $$select public.seed_looked_up_venue('date-s4')$$), 'P0002',
          'nor does what the user saved for the lookup');
select is(tests.run_as('editor', $$select public.seed_looked_up_venue('date-s4')$$), '42501',
          'nor a date of another team');
select tests.act_as('stranger');
select private.keep_venue_answer('Secret warm-up', 'Leeds', 'GB',
  '{"name": "Brudenell Social Club", "google_place_id": "P-BRUDENELL", "address": "33 Queens Rd", "latitude": 53.81, "longitude": -1.57}');
select public.seed_looked_up_venue('date-s4');
select public.seed_looked_up_venue('date-s4');
reset role;
select is((select jsonb_agg(jsonb_build_array(name, city, country, address, latitude, created_by))
             from public.venues where google_place_id = 'P-BRUDENELL'),
          '[["Brudenell Social Club", "Leeds", "GB", "33 Queens Rd", 53.81, "00000000-0000-0000-0000-000000000004"]]'::jsonb,
          'the service''s place is added once, under the service''s name');
select is((select count(*)::int from public.venues where name ilike '%warm-up%'), 0,
          'no public venue carries the date''s title');

-- The lookup's shared answers: what a user saves reaches that user only; the provider's
-- answers kept by the server reach everyone, without script addresses.
select tests.act_as('stranger');
insert into public.global_venue_details (venue_name, city, country, phone, website, created_by)
values ('Hall', 'Leeds', 'GB', '0900 EVIL', 'javascript:alert(1)', '00000000-0000-0000-0000-000000000004');
reset role;
select is(tests.error_as('editor', $$select 1 where private.cached_venue_answer('Hall', 'Leeds', 'GB') is not null$$), null,
          'the cache read runs for a signed-in user');
select tests.act_as('editor');
select is(private.cached_venue_answer('Hall', 'Leeds', 'GB'), null,
          'another user''s saved entry is not served');
reset role;
select tests.act_as('stranger');
select is(private.cached_venue_answer('Hall', 'Leeds', 'GB') ->> 'source', 'cache',
          'the author gets its own entry back');
select tests.act_as('owner');
select private.keep_venue_answer('Hall', 'Leeds', 'GB',
  '{"address": "1 Hall St", "phone": "0113 1", "website": "javascript:alert(1)", "latitude": 53.8, "extra": "x"}');
select tests.act_as('editor');
select is(private.cached_venue_answer('hall ', 'LEEDS', 'gb'),
          '{"address": "1 Hall St", "phone": "0113 1", "website": "", "latitude": 53.8, "cached": true, "source": "user"}'::jsonb,
          'a provider answer another user fetched is served, as a user''s, without its script address');
select tests.act_as('owner');
select is(private.cached_venue_answer('Hall', 'Leeds', 'GB') ->> 'source', 'cache',
          'and as the caller''s own to the user who fetched it');
reset role;

select * from finish();
rollback;
