-- Attacks by a signed-in stranger on what one team shares with others or with the public: day
-- rows planted into another team's day sheet, stored advance documents, the venue directory and
-- the push recipients. Each is refused and changes nothing; the legitimate path beside it works.
begin;
\ir lib/fixture.psql

-- The attacker's own artist, tour and date.
insert into public.artists (id, name, owner_email) values ('artist-s', 'Stranger Band', 'stranger@q.test');
insert into public.tours (id, name, artist_id, artist_name) values
  ('tour-s1', 'S One', 'artist-s', 'Stranger Band');
insert into public.tour_dates (id, tour_id, date, name, city) values
  ('date-s1', 'tour-s1', '2025-02-01', 'Hall', 'Leeds');
insert into public.accommodations (id, tour_id, venue_id, property_name) values
  ('stay-s1', 'tour-s1', 'date-s1', 'Own Hotel');

-- Advance documents of tour A1 in the public bucket, and an open file beside them.
insert into public.advance_requests (id, tour_id, venue_id, category, token) values
  ('req-a1', 'tour-a1', 'date-a1', 'general', 'tok-a1');
insert into storage.objects (bucket_id, name) values
  ('attachments', 'advance-attachments/tour-a1/contract.pdf'),
  ('attachments', 'advance-responses/req-a1/stage.pdf'),
  ('attachments', 'misc/open.png');
-- The owner's own membership, and a pending invitation the invitee will claim.
insert into public.artist_members (id, artist_id, user_id, role) values
  ('m-owner', 'artist-a', '00000000-0000-0000-0000-000000000001', 'admin');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- Day rows: every non-empty link must be writable, or name the date's own tour.
insert into cases values
  ('stranger', $$insert into accommodations (tour_id, venue_id, property_name, check_in_date, check_out_date) values ('tour-a1', 'date-s1', 'Evil Hotel', '2025-02-28', '2025-03-05')$$, '42501', 'a stay with the victim''s tour and the attacker''s date is refused'),
  ('stranger', $$update accommodations set tour_id = 'tour-a1' where id = 'stay-s1'$$, '42501', 'an own stay cannot be moved under the victim''s tour'),
  ('stranger', $$insert into quelvar_notes (tour_id, venue_id, content) values ('tour-a1', 'date-s1', 'x')$$, '42501', 'a note with the victim''s tour is refused'),
  ('stranger', $$insert into quelvar_schedule_items (tour_id, venue_id, tour_date_id, title) values ('tour-s1', 'date-s1', 'date-a1', 'x')$$, '42501', 'a second date link to the victim''s date is refused'),
  ('stranger', $$insert into quelvar_travel_info (tour_id, venue_id, linked_schedule_item_id) values ('tour-s1', 'date-s1', 'sched-a1')$$, '42501', 'a travel leg linking the victim''s schedule item is refused'),
  ('stranger', $$insert into quelvar_contacts (tour_id, venue_id, name) values ('tour-a1', 'date-s1', 'x')$$, '42501', 'a contact with the victim''s tour is refused'),
  ('stranger', $$insert into guest_list_entries (tour_id, venue_id, guest_name) values ('tour-a1', 'date-s1', 'x')$$, '42501', 'a guest with the victim''s tour is refused'),
  ('stranger', $$insert into accommodations (tour_id, venue_id, property_name) values ('tour-s1', 'date-s1', 'Second Hotel')$$, 'ok:1', 'the attacker files stays under its own tour and date'),
  ('stranger', $$insert into quelvar_travel_info (tour_id, venue_id, linked_schedule_item_id) values ('tour-s1', 'date-s1', null)$$, 'ok:1', 'and its own travel legs'),
  ('editor',   $$insert into accommodations (tour_id, venue_id, tour_date_id, property_name) values ('tour-a1', 'date-a1', 'date-a1', 'Team Hotel')$$, 'ok:1', 'a writer of the tour files stays under its tour and date'),
  ('editor',   $$insert into quelvar_travel_info (tour_id, venue_id, linked_schedule_item_id) values ('tour-a1', 'date-a1', 'sched-a1')$$, 'ok:1', 'a leg links a schedule item of its own tour'),
  ('viewer',   $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by, content) values ('tour-a1', 'date-a1', 'pending', 'viewer@q.test', 'hi')$$, 'ok:1', 'a reader still sends in a pending note for the date''s own tour'),
  ('viewer',   $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by, content) values ('tour-b1', 'date-a1', 'pending', 'viewer@q.test', 'hi')$$, '42501', 'but not under another tour');

-- Advance documents: listed, read and written only by their tour's team.
insert into cases values
  ('anonymous', $$select 1 from storage.objects where bucket_id = 'attachments'$$, 'ok:1', 'anonymous callers list only the open file of the public bucket'),
  ('stranger',  $$select 1 from storage.objects where bucket_id = 'attachments'$$, 'ok:1', 'a stranger lists only the open file'),
  ('stranger',  $$select 1 from storage.objects where name like 'advance-%'$$, 'ok:0', 'a stranger reads no advance document'),
  ('viewer',    $$select 1 from storage.objects where bucket_id = 'attachments'$$, 'ok:3', 'a reader of the tour lists its advance documents'),
  ('stranger',  $$insert into storage.objects (bucket_id, name) values ('attachments', 'advance-attachments/tour-a1/planted.pdf')$$, '42501', 'a stranger cannot store into the tour''s advance folder'),
  ('stranger',  $$insert into storage.objects (bucket_id, name) values ('attachments', 'advance-responses/req-a1/planted.pdf')$$, '42501', 'nor into a venue''s upload folder'),
  ('stranger',  $$delete from storage.objects where name = 'advance-attachments/tour-a1/contract.pdf'$$, 'ok:0', 'nor remove the tour''s documents'),
  ('viewer',    $$insert into storage.objects (bucket_id, name) values ('attachments', 'advance-attachments/tour-a1/v.pdf')$$, '42501', 'a reader cannot store advance documents'),
  ('editor',    $$insert into storage.objects (bucket_id, name) values ('attachments', 'advance-attachments/tour-a1/rider.pdf')$$, 'ok:1', 'a writer of the tour stores them');

-- The artist owner's membership stays while the artist exists.
insert into cases values
  ('owner', $$delete from artist_members where id = 'm-owner'$$, 'ok:0', 'the owner''s membership is not removed'),
  ('owner', $$update artist_members set role = 'viewer' where id = 'm-owner'$$, '42501', 'nor moved off the admin role'),
  ('owner', $$delete from artist_members where id = 'm-viewer'$$, 'ok:1', 'other members are still removed'),
  ('owner', $$update artist_members set role = 'editor' where id = 'm-viewer'$$, 'ok:1', 'and their roles changed'),
  ('owner', $$delete from artists where id = 'artist-a'$$, 'ok:1', 'deleting the artist removes it with its members');

select plan((select count(*)::int from cases) + 7);
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- A stay planted before the rule existed (written around it here) never reaches the victim's
-- shared sheet: the sheet selects stays through their date as well as their tour.
insert into public.accommodations (id, tour_id, venue_id, property_name, check_in_date, check_out_date)
values ('stay-planted', 'tour-a1', 'date-s1', 'Evil Hotel', '2025-02-28', '2025-03-05'),
       ('stay-team', 'tour-a1', null, 'Team Hotel', '2025-02-28', '2025-03-05');
select is((select string_agg(s ->> 'property_name', ',' order by s ->> 'property_name')
             from jsonb_array_elements(private.shared_daysheet_content('tour-a1', '{date-a1}',
                    '{"include_accommodation": true}') -> 'days' -> 0 -> 'stays') s),
          'Team Hotel', 'the shared sheet shows the tour''s own stay, not the planted one');
select is((select count(*)::int from accommodations where property_name = 'Evil Hotel'
             and id <> 'stay-planted'), 0, 'no refused stay was stored');

-- Push recipients: only memberships the member took up; someone a manager added, or an
-- address listed among the tour's assigned users, receives nothing.
select tests.act_as('owner');
insert into public.artist_members (id, artist_id, user_id, role)
values ('m-added', 'artist-a', '00000000-0000-0000-0000-000000000004', 'viewer');
select tests.act_as('invitee');
update public.artist_members set user_id = '00000000-0000-0000-0000-00000000000a', invited_email = null
 where id = 'm-invite';
select tests.act_as('stranger');
insert into public.artist_members (id, artist_id, user_id, role)
values ('m-self', 'artist-s', '00000000-0000-0000-0000-000000000004', 'admin');
reset role;
select is(array(select private.push_recipients('tour-a1') order by 1),
          array['00000000-0000-0000-0000-000000000001', '00000000-0000-0000-0000-000000000007',
                '00000000-0000-0000-0000-00000000000a'],
          'a broadcast reaches the owner, a permission holder and the member who claimed an invitation; not one added unasked nor an assigned address');
select ok('00000000-0000-0000-0000-000000000004' in (select private.push_recipients('tour-s1')),
         'a member who added themselves is reached');

-- Every table with an author column carries the author trigger; a new one without it is found.
select is(array(select private.tables_without_author_trigger()), '{}'::text[],
          'every table with an author column has the author trigger');
create table public.zz_new_records (id text primary key, created_by text);
select is(array(select private.tables_without_author_trigger()), '{zz_new_records}'::text[],
          'a new table with an author column and no trigger is found');
call private.attach_author_triggers();
grant insert on public.zz_new_records to authenticated;
select tests.act_as('stranger');
insert into public.zz_new_records (id, created_by) values ('r1', '00000000-0000-0000-0000-000000000001');
reset role;
select is((select created_by from public.zz_new_records where id = 'r1'),
          '00000000-0000-0000-0000-000000000004', 'once attached, the author is the caller');

select * from finish();
rollback;
