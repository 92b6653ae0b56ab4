-- Day-sheet share links: only tour administrators list, make and revoke them, no client reads
-- the link table or looks links up, and an opened link carries only its sections' records that
-- the tour shows everyone; revoked and expired links open nothing.
begin;
\ir lib/fixture.psql

insert into public.tour_dates (id, tour_id, date, name, city, country) values
  ('date-a1b', 'tour-a1', '2025-03-02', 'Second', 'Leeds', 'GB');
insert into public.quelvar_schedule_items (id, tour_id, venue_id, title, start_time, visibility_mode,
                                           visible_user_ids) values
  ('item-open', 'tour-a1', 'date-a1', 'Doors', '19:00', null, null),
  ('item-private', 'tour-a1', 'date-a1', 'Fee talk', '17:00', 'selected_users',
   '["00000000-0000-0000-0000-000000000003"]');
insert into public.quelvar_notes (id, tour_id, venue_id, status, content, visibility_mode) values
  ('note-open', 'tour-a1', 'date-a1', 'approved', 'Towels', 'everyone'),
  ('note-pending', 'tour-a1', 'date-a1', 'pending', 'Unchecked', 'everyone');
insert into public.guest_list_entries (id, tour_id, venue_id, guest_name, status, visible_to,
                                       contact_email) values
  ('guest-ok', 'tour-a1', 'date-a1', 'Pat', 'confirmed', '[]', 'pat@guest.test'),
  ('guest-asked', 'tour-a1', 'date-a1', 'Asked', 'pending', '[]', null),
  ('guest-listed', 'tour-a1', 'date-a1', 'Listed', 'confirmed', '["editor@q.test"]', null);
insert into public.accommodations (id, tour_id, venue_id, property_name, check_in_date,
                                   check_out_date, excluded_dates) values
  ('stay-two', 'tour-a1', 'date-a1', 'Two Nights', '2025-03-01', '2025-03-03', '"2025-03-02"'),
  ('stay-both', 'tour-a1', 'date-a1', 'Both Nights', '2025-03-01', '2025-03-03', null);
insert into public.quelvar_contacts (id, tour_id, venue_id, name, phone) values
  ('contact-a', 'tour-a1', 'date-a1', 'Promoter', '+44 1');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases values
  ('owner',     $$select 1 where private.list_daysheet_shares('tour-a1', 'date-a1') is not null$$, 'ok:1', 'the artist owner lists links'),
  ('editor',    $$select 1 where private.list_daysheet_shares('tour-a1', 'date-a1') is not null$$, '42501', 'an editor who is not a tour admin lists nothing'),
  ('viewer',    $$select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_notes": true}', 'h', null, false, null)$$, '42501', 'a viewer cannot share'),
  ('editor',    $$select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_notes": true}', 'h', null, false, null)$$, '42501', 'an editor cannot share'),
  ('anonymous', $$select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_notes": true}', 'h', null, false, null)$$, '42501', 'anonymous callers cannot share'),
  ('owner',     $$select private.create_daysheet_share('tour-a1', '{date-b1}', '{"include_notes": true}', 'h', null, false, null)$$, 'P0002', 'a date of another tour cannot be shared'),
  ('owner',     $$select private.create_daysheet_share('tour-a1', '{date-a1}', '{}', 'h', null, false, null)$$, '22023', 'a link without a section is refused'),
  ('owner',     $$select private.create_daysheet_share('tour-a1', '{}', '{"include_notes": true}', 'h', null, false, null)$$, '22023', 'a link without a day is refused'),
  ('anonymous', $$select 1 from private.daysheet_shares$$, '42501', 'anonymous callers do not read the link table'),
  ('owner',     $$select 1 from private.daysheet_shares$$, '42501', 'no client reads the link table'),
  ('anonymous', $$select * from private.find_daysheet_share('h')$$, '42501', 'anonymous callers cannot look links up'),
  ('anonymous', $$select private.open_daysheet_share('h')$$, '42501', 'anonymous callers cannot open links in the database'),
  ('owner',     $$select private.open_daysheet_share('h')$$, '42501', 'signed-in clients cannot either'),
  ('anonymous', $$select 1 where private.shared_daysheet_content('tour-a1', '{date-a1}', '{"include_notes": true}') is not null$$, '42501', 'nor read a sheet''s content');

select plan((select count(*)::int from cases) + 16);
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

select tests.act_as('owner');
select private.create_daysheet_share('tour-a1', '{date-a1,date-a1b}',
  '{"include_schedule": true, "include_notes": true, "include_guests": true, "include_accommodation": true}',
  'hash-live', null, false, null);
select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_contacts": true}',
  'hash-old', 'argon-hash', false, now() - interval '1 second');
select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_schedule": true}',
  'hash-locked', null, true, null);
select is(jsonb_array_length(private.list_daysheet_shares('tour-a1', 'date-a1b')), 1,
          'the list of a date holds the links covering it, not expired ones');
select is(private.list_daysheet_shares('tour-a1', 'date-a1b') -> 0 ->> 'day_count', '2',
          'a link counts its days');
select set_config('role', 'none', true);
update public.quelvar_schedule_items set title = 'Doors moved' where id = 'item-open';

create temp table opened as select private.open_daysheet_share('hash-live') as body;
create temp table day1 as select body -> 'sheet' -> 'days' -> 0 as d from opened;
select is((select jsonb_array_length(body -> 'sheet' -> 'days') from opened), 2, 'both days are shown, in date order');
select is((select jsonb_agg(i ->> 'title' order by i ->> 'title') from day1, jsonb_array_elements(d -> 'schedule') i
            where i ->> 'title' in ('Doors', 'Doors moved', 'Fee talk')), '["Doors moved"]'::jsonb,
          'only the schedule item shown to everyone, as it is now');
select ok((select not (d -> 'schedule' -> 0 ? 'visibility_mode') from day1), 'fields the sheet does not print are not sent');
select is((select jsonb_agg(n ->> 'content') from day1, jsonb_array_elements(d -> 'notes') n), '["Towels"]'::jsonb,
          'a pending note stays out');
select is((select jsonb_agg(g ->> 'guest_name') from day1, jsonb_array_elements(d -> 'guests') g), '["Pat"]'::jsonb,
          'only confirmed guests open to everyone');
select ok((select not (d -> 'guests' -> 0 ? 'contact_email') from day1), 'a guest''s address is not shown');
select ok((select not (d ? 'contacts') and not (d ? 'venue_details') and not (d ? 'travel') from day1),
          'sections left out are not sent at all');
select is((select jsonb_agg(s ->> 'property_name' order by s ->> 'property_name')
             from opened, jsonb_array_elements(body -> 'sheet' -> 'days' -> 1 -> 'stays') s),
          '["Both Nights"]'::jsonb, 'the second night keeps the stay covering it, not one hidden from it');
select is((select jsonb_agg(i ->> 'title') from (select private.open_daysheet_share('hash-locked') as body) x,
                  jsonb_array_elements(body -> 'sheet' -> 'days' -> 0 -> 'schedule') i
            where i ->> 'title' like 'Doors%'), '["Doors"]'::jsonb,
          'a locked link shows the sheet as it was when made');
select is((select view_count from private.daysheet_shares where token_hash = 'hash-live'), 1,
          'an opening is counted');
select is((select count(*)::int from private.find_daysheet_share('hash-old')), 0, 'an expired link is not found');
select is(private.open_daysheet_share('hash-old'), null, 'an expired link opens nothing');

create temp table live as select id from private.daysheet_shares where token_hash = 'hash-live';
grant select on live to public;
select is(tests.run_as('editor', format($$select private.revoke_daysheet_share(%L)$$, (select id from live))),
          '42501', 'an editor cannot revoke');
select tests.act_as('owner');
select private.revoke_daysheet_share((select id from live));
select set_config('role', 'none', true);
select is(private.open_daysheet_share('hash-live'), null, 'a revoked link opens nothing');

select * from finish();
rollback;
