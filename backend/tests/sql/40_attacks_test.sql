-- Attacks on the row rules by a signed-in stranger ("attacker" below) against artist A's team:
-- each is refused and changes nothing, and the legitimate path beside it still works.
begin;
\ir lib/fixture.psql

-- The attacker's own artist and tour, an organisation of the victim's, a confirmed-address
-- case for the unconfirmed persona, and private files of the viewer (a member of artist A).
insert into public.artists (id, name, owner_email) values ('artist-s', 'Stranger Band', 'stranger@q.test');
insert into public.tours (id, name, artist_id, artist_name) values
  ('tour-s1', 'S One', 'artist-s', 'Stranger Band');
insert into public.organisations (id, name) values ('org-v', 'Victim Org');
insert into public.organisation_members (organisation_id, user_id, org_role) values
  ('org-v', '00000000-0000-0000-0000-000000000001', 'org_admin');
insert into public.artists (id, name, owner_email) values ('artist-p', 'Pending Band', 'pending@q.test');
insert into public.artist_members (id, artist_id, user_id, role, invited_email) values
  ('m-pending', 'artist-a', null, 'editor', 'pending@q.test');
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
values ('p-pending', 'pending@q.test', 'artist-b', 'Band B', 'viewer');
alter table storage.objects disable trigger objects_owner;
insert into storage.objects (bucket_id, name, owner) values
  ('uploads', 'receipts/viewer-private.pdf', '00000000-0000-0000-0000-000000000002'),
  ('uploads', 'artists/artist-a/contract.pdf', '00000000-0000-0000-0000-000000000001'),
  ('uploads', 'tours/tour-a1/rider.pdf', '00000000-0000-0000-0000-000000000001');
alter table storage.objects enable trigger objects_owner;

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- Artist names: one comparison everywhere, unique under it; permissions only where managed.
insert into cases values
  ('stranger', $$insert into artists (name) values ('band a')$$, '23505', 'an artist named like another in other letter case is refused'),
  ('stranger', $$insert into artists (name) values ('  BAND A ')$$, '23505', 'surrounding blanks do not make a new name'),
  ('stranger', $$update artists set name = 'BAND A' where id = 'artist-s'$$, '23505', 'renaming onto another artist''s name in other case is refused'),
  ('stranger', $$insert into artist_permissions (user_email, artist_name, permission_level) values ('stranger@q.test', 'band a', 'admin')$$, '42501', 'a permission by name in other case reaches the victim''s artist and is refused'),
  ('stranger', $$insert into artist_permissions (user_email, artist_id, artist_name, permission_level) values ('stranger@q.test', 'artist-a', 'Stranger Band', 'admin')$$, '42501', 'a permission naming the victim by id and the attacker by name is refused'),
  ('stranger', $$update artist_permissions set user_email = 'stranger@q.test', permission_level = 'admin' where id = 'p-holder'$$, 'ok:0', 'another''s permission cannot be taken over'),
  ('owner',    $$insert into artist_permissions (user_email, artist_name, permission_level) values ('x@q.test', ' band A', 'viewer')$$, 'ok:1', 'the artist''s owner grants by name in any letter case');

-- Rows planted into another team: every non-empty link must be writable.
insert into cases values
  ('stranger', $$insert into tasks (title, tour_id, artist_id) values ('x', 'tour-s1', 'artist-a')$$, '42501', 'a task with the attacker''s tour and the victim''s artist is refused'),
  ('stranger', $$insert into tasks (title, artist_id) values ('x', 'artist-a')$$, '42501', 'a task with only the victim''s artist is refused'),
  ('stranger', $$insert into rapid_budgets (tour_id, artist_id) values ('tour-s1', 'artist-a')$$, '42501', 'a rapid budget planted into the victim''s artist is refused'),
  ('stranger', $$insert into rapid_budgets (tour_id, artist_name) values ('tour-s1', 'band a')$$, '42501', 'a rapid budget naming the victim by name is refused'),
  ('stranger', $$insert into advance_form_templates (tour_id, artist_id) values ('tour-s1', 'artist-a')$$, '42501', 'an advance form template planted into the victim''s artist is refused'),
  ('stranger', $$insert into rider_packs (tour_id, artist_id, title) values ('tour-s1', 'artist-a', 'x')$$, '42501', 'a rider pack with the attacker''s tour and the victim''s artist is refused'),
  ('stranger', $$insert into rider_packs (tour_id, artist_id, title) values ('tour-a1', 'artist-s', 'x')$$, '42501', 'a rider pack with the victim''s tour and the attacker''s artist is refused'),
  ('stranger', $$insert into merch_items (tour_id, artist_id, name) values ('tour-s1', 'artist-a', 'x')$$, '42501', 'a merchandise item planted into the victim''s artist is refused'),
  ('stranger', $$insert into day_type_overrides (artist_id, tour_id) values ('artist-s', 'tour-a1')$$, '42501', 'a day-type override pointing at the victim''s tour is refused'),
  ('stranger', $$update tasks set artist_id = 'artist-a' where tour_id = 'tour-s1'$$, 'ok:0', 'moving a row into the victim''s artist changes nothing'),
  ('stranger', $$insert into tours (name, artist_id, organisation_id) values ('x', 'artist-s', 'org-v')$$, '42501', 'a tour filed under the victim''s organisation is refused'),
  ('stranger', $$update tours set organisation_id = 'org-v' where id = 'tour-s1'$$, '42501', 'moving a tour into the victim''s organisation is refused'),
  ('owner',    $$insert into tours (name, artist_id, organisation_id) values ('x', 'artist-a', 'org-v')$$, 'ok:1', 'a member files a tour under the organisation'),
  ('owner',    $$insert into tasks (title, tour_id, artist_id) values ('x', 'tour-a1', 'artist-a')$$, 'ok:1', 'the owner files a task under the tour and its artist'),
  ('assigned', $$insert into tasks (title, tour_id, artist_id) values ('x', 'tour-a1', 'artist-a')$$, 'ok:1', 'a tour writer files a task under the tour''s own artist'),
  ('assigned', $$insert into tasks (title, tour_id, artist_id) values ('x', 'tour-a1', 'artist-b')$$, '42501', 'a tour writer cannot file a task under another artist'),
  ('owner',    $$insert into rider_packs (tour_id, artist_name, title) values ('tour-a2', 'Band A', 'x')$$, 'ok:1', 'the owner files a rider pack of a tour named by artist name');

-- Private files: the uploader, administrators and readers of the record the name is filed under.
insert into cases values
  ('viewer',     $$select 1 from storage.objects where name = 'receipts/viewer-private.pdf'$$, 'ok:1', 'the uploader reads their private file'),
  ('owner',      $$select 1 from storage.objects where name = 'receipts/viewer-private.pdf'$$, 'ok:0', 'a manager of the uploader''s artist does not read the uploader''s unfiled file'),
  ('super_role', $$select 1 from storage.objects where name = 'receipts/viewer-private.pdf'$$, 'ok:1', 'a super administrator reads it'),
  ('viewer',     $$select 1 from storage.objects where name in ('artists/artist-a/contract.pdf', 'tours/tour-a1/rider.pdf')$$, 'ok:2', 'readers of the artist and tour read the files filed under them'),
  ('stranger',   $$select 1 from storage.objects where bucket_id = 'uploads'$$, 'ok:0', 'a stranger reads none');

-- Addresses not confirmed: nothing granted by e-mail reaches the account.
insert into cases values
  ('unconfirmed', $$select 1 from artists where id in ('artist-a', 'artist-b', 'artist-p')$$, 'ok:0', 'no artist is reached through an invitation, a permission or ownership by address'),
  ('unconfirmed', $$update artist_members set user_id = '00000000-0000-0000-0000-0000000000f0', invited_email = null where id = 'm-pending'$$, 'ok:0', 'the invitation to the address cannot be claimed'),
  ('unconfirmed', $$select 1 from tours where id = 'tour-b1'$$, 'ok:0', 'a permission by address opens no tour'),
  ('unconfirmed', $$insert into artists (name, owner_email) values ('Mine too', 'pending@q.test')$$, '42501', 'an artist cannot be made in the unconfirmed address''s name');

select plan((select count(*)::int + 17 from cases));
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- The planting attempts and the permission attempts left nothing behind.
select is((select count(*)::int from tasks where artist_id = 'artist-a' or tour_id = 'tour-s1'), 0,
          'no task was planted');
select is((select count(*)::int from artist_permissions where user_email = 'stranger@q.test'), 0,
          'no permission was granted to the attacker');

-- The attack of the report, step by step: a look-alike artist cannot even be made, so a
-- permission by the look-alike's name can only name the victim and is refused.
select tests.act_as('stranger');
select is((select count(*)::int from artists where id = 'artist-a'), 0,
          'the attacker reads nothing of the victim''s artist, bank details included');
reset role;

-- A forced membership opens no private file: the attacker adds the viewer to their own artist
-- and still reads none of the viewer's files.
select tests.act_as('stranger');
insert into artist_members (artist_id, user_id, role)
values ('artist-s', '00000000-0000-0000-0000-000000000002', 'viewer');
select is((select count(*)::int from storage.objects where name = 'receipts/viewer-private.pdf'), 0,
          'adding the uploader to one''s own artist does not open the uploader''s private files');
reset role;

-- Author columns come from the token on insert and stay on update.
select tests.act_as('stranger');
insert into tasks (id, title, artist_id, created_by)
values ('task-forged', 'mine', 'artist-s', '00000000-0000-0000-0000-000000000001');
insert into comments (id, tour_id, author_email, created_by)
values ('comment-forged', 'tour-s1', 'owner@q.test', 'owner@q.test');
insert into tasks (id, title, artist_id, created_by)
values ('task-own', 'mine', 'artist-s', '00000000-0000-0000-0000-000000000004');
insert into actual_adjustments (id, tour_id, amount, created_by)
values ('adj-own', 'tour-s1', 1, 'Stranger@q.test');
reset role;
select is((select created_by from tasks where id = 'task-forged'),
          '00000000-0000-0000-0000-000000000004', 'a forged creator id is replaced by the caller''s');
select is((select author_email || ' ' || created_by from comments where id = 'comment-forged'),
          'stranger@q.test 00000000-0000-0000-0000-000000000004',
          'a forged author address is replaced by the caller''s');
select is((select created_by from tasks where id = 'task-own'),
          '00000000-0000-0000-0000-000000000004', 'the caller''s own id is kept');
select is((select created_by from actual_adjustments where id = 'adj-own'), 'Stranger@q.test',
          'the caller''s own address is kept as written');
select tests.act_as('owner');
update tours set created_by = 'owner@q.test' where id = 'tour-a1';
reset role;
select is((select created_by from tours where id = 'tour-a1'), null,
          'an update does not change who created the row');

-- Once the address is confirmed, the same account reaches what was granted to it.
update auth.users set email_confirmed_at = now() where email = 'pending@q.test';
select is(tests.run_as('unconfirmed', $$select 1 from artists where id in ('artist-a', 'artist-b', 'artist-p')$$),
          'ok:3', 'after confirmation the invitation, the permission and the ownership count');

-- Bank details: kept out of the artist rows every reader syncs; only managers see and set them.
select tests.act_as('owner');
update artists set bank_iban = 'GB00 OWNER', bank_sort_code = '00-00-00' where id = 'artist-a';
reset role;
select tests.act_as('editor');
update artists set bank_iban = 'GB99 EDITOR', vat_number = 'GB1' where id = 'artist-a';
reset role;
select is((select coalesce(bank_iban, bank_sort_code, 'none') || ' ' || vat_number from artists where id = 'artist-a'),
          'none GB1', 'the artist row holds no bank details, other edits land');
select tests.act_as('owner');
select is((select public.get_artist_bank_details('artist-a') ->> 'bank_iban'), 'GB00 OWNER',
          'the owner reads the details kept apart; an editor''s write changed nothing');
reset role;
select is(tests.error_as('viewer', $$select public.get_artist_bank_details('artist-a')$$),
          'not_authorised: only an artist''s owner or admins can see its bank details',
          'a member without management rights is refused');
select is(tests.error_as('stranger', $$select public.get_artist_bank_details('no-such-artist')$$),
          'not_authorised: only an artist''s owner or admins can see its bank details',
          'an unknown artist answers as a foreign one');

-- Artists that already shared a name ignoring case are split by the migration, with a note.
drop index public.artists_name_folded_key;
insert into public.artists (id, name, owner_email, created_at) values
  ('artist-dup', 'band a', 'stranger@q.test', '2030-01-01T00:00:00.000Z');
-- A permission written then, by the look-alike's exact name and no id.
alter table public.artist_permissions disable trigger artist_permissions_align_artist;
insert into public.artist_permissions (id, user_email, artist_name, permission_level)
values ('p-dup', 'stranger@q.test', 'band a', 'admin');
alter table public.artist_permissions enable trigger artist_permissions_align_artist;
\set QUIET 1
set client_min_messages = warning;
\ir ../../sql/0120_artist_names.sql
\set QUIET 0
select is((select name from artists where id = 'artist-dup') || ' / ' ||
          (select name from artists where id = 'artist-a'), 'band a (2) / Band A',
          'the younger artist of the pair is renamed, the older keeps its name');
select is((select artist_id || ' ' || artist_name from artist_permissions where id = 'p-dup'),
          'artist-dup band a (2)', 'a permission that named the renamed artist follows it by id');
select is((select count(*)::int from private.artist_name_changes
            where artist_id = 'artist-dup' and old_name = 'band a' and new_name = 'band a (2)'), 1,
          'the rename is recorded');

select * from finish();
rollback;
