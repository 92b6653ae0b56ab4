-- Venue-day records restricted to selected users or addresses, note and guest approval, the guest
-- cap, and what deleting a tour date takes with it (a stay covering another date is kept).
begin;
\ir lib/fixture.psql

insert into public.tour_dates (id, tour_id, date) values ('date-a1b', 'tour-a1', '2025-03-02');
insert into public.quelvar_notes (id, tour_id, venue_id, status, submitted_by, visibility_mode,
                                  visible_user_ids, content) values
  ('note-editor-only', 'tour-a1', 'date-a1', 'approved', null, 'selected_users',
   '["00000000-0000-0000-0000-000000000003"]', 'fee split'),
  ('note-viewer-too', 'tour-a1', 'date-a1', 'approved', null, 'selected_users',
   '["00000000-0000-0000-0000-000000000002"]', 'rider'),
  ('note-open', 'tour-a1', 'date-a1', null, null, null, null, 'parking'),
  ('note-pending-other', 'tour-a1', 'date-a1', 'pending', 'holder@q.test', 'everyone', '[]', 'x');
insert into public.quelvar_contacts (id, tour_id, venue_id, name, visibility_mode, visible_user_ids)
values ('contact-hidden', 'tour-a1', 'date-a1', 'Promoter', 'selected_users', '[]');
insert into public.guest_list_entries (id, tour_id, venue_id, guest_name, status, requested_by,
                                       visible_to) values
  ('guest-hidden', 'tour-a1', 'date-a1', 'Secret', 'confirmed', 'owner@q.test', '["editor@q.test"]'),
  ('guest-open', 'tour-a1', 'date-a1', 'Open', 'pending', 'editor@q.test', '[]'),
  ('guest-for-other', 'tour-a1', 'date-a1', 'Other', 'confirmed', 'assigned@q.test', '["assigned@q.test"]');
insert into public.quelvar_attachments (id, tour_id, venue_id, file_name, visible_to) values
  ('file-hidden', 'tour-a1', 'date-a1', 'fees.pdf', '["Editor@q.test"]'),
  ('file-open', 'tour-a1', 'date-a1', 'plot.pdf', '"not a list"');
insert into public.quelvar_attachments (id, tour_id, venue_id, file_name, visible_to, uploaded_by)
values ('file-for-other', 'tour-a1', 'date-a1', 'deal.pdf', '["assigned@q.test"]',
        '00000000-0000-0000-0000-000000000009');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases values
  ('viewer', $$select 1 from quelvar_notes where tour_id = 'tour-a1'$$, 'ok:2', 'a viewer reads open notes and those listing them'),
  ('editor', $$select 1 from quelvar_notes where tour_id = 'tour-a1'$$, 'ok:4', 'an editor reads every note, pending ones too'),
  ('viewer', $$select 1 from quelvar_notes where id = 'note-editor-only'$$, 'ok:0', 'a viewer does not read a note restricted to others'),
  ('viewer', $$select 1 from quelvar_contacts where id = 'contact-hidden'$$, 'ok:0', 'a contact restricted to nobody listed is the writers'''),
  ('viewer', $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by) values ('tour-a1', 'date-a1', 'approved', 'viewer@q.test')$$, '42501', 'a viewer cannot publish a note'),
  ('viewer', $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by) values ('tour-a1', 'date-a1', 'pending', 'holder@q.test')$$, '42501', 'a viewer sends in notes only under their own address'),
  ('viewer', $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by) values ('tour-a1', 'date-a1', 'pending', 'VIEWER@q.test')$$, 'ok:1', 'a viewer sends in a pending note'),
  ('viewer', $$update quelvar_notes set status = 'approved' where id = 'note-pending-other'$$, 'ok:0', 'a viewer approves nothing'),
  ('viewer', $$delete from quelvar_notes where id = 'note-pending-other'$$, 'ok:0', 'a viewer withdraws only their own notes'),
  ('stranger', $$insert into quelvar_notes (tour_id, venue_id, status, submitted_by) values ('tour-a1', 'date-a1', 'pending', 'stranger@q.test')$$, '42501', 'a stranger sends in nothing'),
  ('viewer', $$select 1 from guest_list_entries where tour_id = 'tour-a1'$$, 'ok:1', 'a viewer does not read a guest listed for someone else'),
  ('editor', $$select 1 from guest_list_entries where tour_id = 'tour-a1'$$, 'ok:2', 'the listed editor reads both guests'),
  ('viewer', $$insert into guest_list_entries (tour_id, venue_id, guest_name, status, requested_by) values ('tour-a1', 'date-a1', 'G', 'confirmed', 'viewer@q.test')$$, '42501', 'a viewer cannot add a confirmed guest'),
  ('viewer', $$insert into guest_list_entries (tour_id, venue_id, guest_name, status, requested_by) values ('tour-a1', 'date-a1', 'G', 'pending', 'viewer@q.test')$$, 'ok:1', 'a viewer requests a guest'),
  ('editor', $$insert into guest_list_entries (tour_id, venue_id, guest_name, status, requested_by) values ('tour-a1', 'date-a1', 'G', 'confirmed', 'editor@q.test')$$, '42501', 'an editor who is not a tour admin cannot confirm'),
  ('editor', $$update guest_list_entries set status = 'confirmed' where id = 'guest-open'$$, '42501', 'an editor cannot change a status'),
  ('editor', $$update guest_list_entries set guest_name = 'Renamed' where id = 'guest-open'$$, 'ok:1', 'an editor edits other fields'),
  ('owner', $$update guest_list_entries set status = 'confirmed' where id = 'guest-open'$$, 'ok:1', 'the artist owner confirms'),
  ('owner', $$insert into guest_list_limits (tour_id, venue_id, max_guests) values ('tour-a1', 'date-a1', 0)$$, '23514', 'a cap of 0 is refused'),
  ('owner', $$insert into guest_list_limits (tour_id, venue_id, max_guests) values ('tour-a1', 'date-a1', 4)$$, 'ok:1', 'a cap of 4 is kept'),
  ('viewer', $$select 1 from quelvar_attachments where tour_id = 'tour-a1'$$, 'ok:1', 'a viewer reads only files open to everyone'),
  ('editor', $$select 1 from quelvar_attachments where id = 'file-hidden'$$, 'ok:1', 'the listed address reads its file, in any letter case'),
  -- Writing the tour opens no record listed for others; the author still reads what they added.
  ('owner', $$select 1 from guest_list_entries where id = 'guest-for-other'$$, 'ok:0', 'a tour administrator does not read a guest listed for others'),
  ('editor', $$select 1 from guest_list_entries where id = 'guest-for-other'$$, 'ok:0', 'an editor does not read a guest listed for others'),
  ('owner', $$select 1 from guest_list_entries where id = 'guest-hidden'$$, 'ok:1', 'the requester reads the guest they listed for someone else'),
  ('owner', $$select 1 from quelvar_attachments where id in ('file-for-other', 'file-hidden')$$, 'ok:0', 'a tour administrator does not read files listed for others'),
  ('assigned', $$select 1 from quelvar_attachments where id = 'file-for-other'$$, 'ok:1', 'the listed uploader reads the file'),
  ('owner', $$update guest_list_entries set visible_to = '[]'$$, 'ok:2', 'an unfiltered update passes over the guest listed for others'),
  ('owner', $$delete from guest_list_entries$$, 'ok:2', 'an unfiltered delete passes over the guest listed for others'),
  ('owner', $$update quelvar_attachments set visible_to = '[]'$$, 'ok:1', 'an unfiltered update passes over files listed for others'),
  ('editor', $$delete from quelvar_attachments$$, 'ok:2', 'an unfiltered delete passes over the file listed for others'),
  ('editor', $$insert into quelvar_attachments (tour_id, venue_id, file_name, visible_to, uploaded_by) values ('tour-a1', 'date-a1', 'x.pdf', '["viewer@q.test"]', '00000000-0000-0000-0000-000000000003') returning id$$, 'ok:1', 'an editor uploads a file for others and reads it back'),
  ('owner', $$insert into guest_list_entries (tour_id, venue_id, guest_name, status, requested_by, visible_to) values ('tour-a1', 'date-a1', 'G', 'confirmed', 'owner@q.test', '["viewer@q.test"]') returning id$$, 'ok:1', 'a tour administrator lists a guest for others and reads it back'),
  ('owner', $$update guest_list_entries set visible_to = '["viewer@q.test"]' where id = 'guest-open'$$, '42501', 'a writer does not list someone else''s guest for others only (it would leave their sight)'),
  ('owner', $$update guest_list_entries set visible_to = '["viewer@q.test", "owner@q.test"]' where id = 'guest-open'$$, 'ok:1', 'a writer lists a guest for others and themselves');

select plan((select count(*)::int from cases) + 5);
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- Deleting a date: its tasks and its own stays go, a stay covering the next date moves there.
insert into public.tasks (id, tour_id, tour_date_id, title) values ('task-a1', 'tour-a1', 'date-a1', 'Call');
insert into public.accommodations (id, tour_id, venue_id, check_in_date, check_out_date) values
  ('stay-one', 'tour-a1', 'date-a1', '2025-03-01', '2025-03-02'),
  ('stay-two', 'tour-a1', 'date-a1', '2025-03-01', '2025-03-03');
select is(tests.run_as('editor', $$delete from tour_dates where id = 'date-a1'$$), 'ok:1', 'an editor deletes the date');
select tests.act_as('editor');
delete from tour_dates where id = 'date-a1';
select set_config('role', 'none', true);
select is((select count(*)::int from tasks where id = 'task-a1'), 0, 'the date''s task is gone');
select is((select count(*)::int from accommodations where id = 'stay-one'), 0, 'a one-night stay goes with its date');
select is((select venue_id from accommodations where id = 'stay-two'), 'date-a1b', 'a stay covering the next date moves there');
select is((select count(*)::int from quelvar_notes where venue_id = 'date-a1'), 0, 'the date''s notes go with it');

select * from finish();
rollback;
