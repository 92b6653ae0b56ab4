-- Who reaches what: one table of (persona, statement, expected answer) per subject, covering the
-- allowed and the denied path of every persona on the core tables, a budget line table, a
-- venue-day table, profiles and notifications.
begin;
\ir lib/fixture.psql
create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- artists: owner (by owner_email, any case), members, permission holders and super
-- administrators read; strangers, anonymous callers and pattern look-alikes do not.
insert into cases values
  ('owner',         $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'owner reads own artist'),
  ('owner_caps',    $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'owner e-mail claim in other letter case still owns'),
  ('viewer',        $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'member viewer reads artist'),
  ('editor',        $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'member editor reads artist'),
  ('holder',        $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'permission holder (by name, any case) reads artist'),
  ('invitee',       $$select 1 from artists where id = 'artist-a'$$, 'ok:1', 'pending invitee reads the inviting artist'),
  ('stranger',      $$select 1 from artists$$,                     'ok:0', 'stranger reads no artist'),
  ('anonymous',     $$select 1 from artists$$,                     'ok:0', 'anonymous reads no artist'),
  ('lookalike',     $$select 1 from artists where id = 'artist-b'$$, 'ok:0', 'owner e-mail is never a LIKE pattern'),
  ('super_role',    $$select 1 from artists$$,                     'ok:2', 'super administrator by role reads every artist'),
  ('super_setting', $$select 1 from artists$$,                     'ok:2', 'super administrator by setting reads every artist'),
  ('owner',         $$update artists set billing_name = 'X' where id = 'artist-a'$$, 'ok:1', 'owner edits artist'),
  ('editor',        $$update artists set billing_name = 'X' where id = 'artist-a'$$, 'ok:1', 'editor edits artist'),
  ('viewer',        $$update artists set billing_name = 'X' where id = 'artist-a'$$, 'ok:0', 'viewer cannot edit artist'),
  ('holder',        $$update artists set billing_name = 'X' where id = 'artist-a'$$, 'ok:0', 'viewer permission cannot edit artist'),
  ('stranger',      $$update artists set billing_name = 'X' where id = 'artist-a'$$, 'ok:0', 'stranger cannot edit artist'),
  ('super_setting', $$update artists set billing_name = 'X' where id = 'artist-b'$$, 'ok:1', 'super administrator edits any artist'),
  ('stranger',      $$insert into artists (name, owner_email) values ('Mine', 'stranger@q.test')$$, 'ok:1', 'anyone creates an artist they own'),
  ('stranger',      $$insert into artists (name) values ('Mine too')$$, 'ok:1', 'an artist sent without owner belongs to its creator'),
  ('stranger',      $$insert into artists (name, owner_email) values ('Theirs', 'owner@q.test')$$, '42501', 'nobody creates an artist for someone else'),
  ('anonymous',     $$insert into artists (name) values ('Anon')$$, '42501', 'anonymous cannot create artists'),
  ('editor',        $$delete from artists where id = 'artist-a'$$, 'ok:0', 'editor cannot delete artist'),
  ('owner',         $$delete from artists where id = 'artist-a'$$, 'ok:1', 'owner deletes artist');

-- artist_members: managers invite; members read the list; invitees only claim.
insert into cases values
  ('owner',    $$insert into artist_members (artist_id, role, invited_email) values ('artist-a', 'viewer', 'new@q.test')$$, 'ok:1', 'owner invites'),
  ('editor',   $$insert into artist_members (artist_id, role, invited_email) values ('artist-a', 'viewer', 'new@q.test')$$, '42501', 'editor cannot invite'),
  ('viewer',   $$select 1 from artist_members where artist_id = 'artist-a'$$, 'ok:3', 'member reads member list'),
  ('stranger', $$select 1 from artist_members$$, 'ok:0', 'stranger reads no members'),
  ('invitee',  $$update artist_members set user_id = '00000000-0000-0000-0000-00000000000a', invited_email = '' where id = 'm-invite'$$, 'ok:1', 'invitee claims own invitation'),
  ('invitee',  $$update artist_members set user_id = '00000000-0000-0000-0000-00000000000a', invited_email = '', role = 'admin' where id = 'm-invite'$$, '42501', 'invitee cannot raise the invited role'),
  ('stranger', $$update artist_members set user_id = '00000000-0000-0000-0000-000000000004', invited_email = '' where id = 'm-invite'$$, 'ok:0', 'stranger cannot claim someone else''s invitation'),
  ('viewer',   $$update artist_members set role = 'admin' where id = 'm-viewer'$$, 'ok:0', 'member cannot raise own artist role');

-- tours: through the artist (id or name), tour membership and assigned_users.
insert into cases values
  ('owner',       $$select 1 from tours where artist_name = 'Band A'$$, 'ok:2', 'owner reads both tours (by id and by name)'),
  ('viewer',      $$select 1 from tours where artist_name = 'Band A'$$, 'ok:2', 'member viewer reads tours'),
  ('holder',      $$select 1 from tours where id = 'tour-a2'$$, 'ok:1', 'permission holder reads tour named by artist name'),
  ('assigned',    $$select 1 from tours$$, 'ok:1', 'assigned user reads exactly the assigning tour'),
  ('tour_viewer', $$select 1 from tours$$, 'ok:1', 'tour member reads exactly that tour'),
  ('stranger',    $$select 1 from tours$$, 'ok:0', 'stranger reads no tour'),
  ('anonymous',   $$select 1 from tours$$, 'ok:0', 'anonymous reads no tour'),
  ('super_role',  $$select 1 from tours$$, 'ok:3', 'super administrator reads every tour'),
  ('owner',       $$insert into tours (name, artist_id) values ('New', 'artist-a')$$, 'ok:1', 'owner creates tour'),
  ('owner',       $$insert into tours (name, artist_name) values ('New', 'Band A')$$, 'ok:1', 'owner creates tour by artist name'),
  ('editor',      $$insert into tours (name, artist_id) values ('New', 'artist-a')$$, '42501', 'editor cannot create tours'),
  ('stranger',    $$insert into tours (name, artist_id) values ('New', 'artist-a')$$, '42501', 'stranger cannot create tours'),
  ('editor',      $$update tours set notes = 'n' where id = 'tour-a1'$$, 'ok:1', 'editor edits tour'),
  ('assigned',    $$update tours set notes = 'n' where id = 'tour-a1'$$, 'ok:1', 'assigned user edits tour'),
  ('viewer',      $$update tours set notes = 'n' where id = 'tour-a1'$$, 'ok:0', 'viewer cannot edit tour'),
  ('tour_viewer', $$update tours set notes = 'n' where id = 'tour-b1'$$, 'ok:0', 'tour viewer cannot edit tour'),
  ('editor',      $$update tours set artist_id = 'artist-b' where id = 'tour-a1'$$, '42501', 'editor cannot move a tour to an artist they do not manage'),
  ('editor',      $$delete from tours where id = 'tour-a1'$$, 'ok:0', 'editor cannot delete tour'),
  ('owner',       $$delete from tours where id = 'tour-a1'$$, 'ok:1', 'owner deletes tour');

-- tour_members: tour readers see the list; managers change it; invitees only claim.
insert into cases values
  ('tour_viewer', $$select 1 from tour_members where tour_id = 'tour-b1'$$, 'ok:1', 'tour member reads the member list'),
  ('stranger',    $$select 1 from tour_members$$, 'ok:0', 'stranger reads no tour member'),
  ('owner',       $$insert into tour_members (tour_id, user_id, tour_role) values ('tour-a1', '00000000-0000-0000-0000-000000000004', 'viewer')$$, 'ok:1', 'artist owner adds a tour member'),
  ('editor',      $$insert into tour_members (tour_id, user_id, tour_role) values ('tour-a1', '00000000-0000-0000-0000-000000000004', 'viewer')$$, '42501', 'artist editor cannot add tour members'),
  ('tour_viewer', $$insert into tour_members (tour_id, user_id, tour_role) values ('tour-b1', '00000000-0000-0000-0000-000000000004', 'admin')$$, '42501', 'tour viewer cannot add tour members'),
  ('tour_viewer', $$update tour_members set tour_role = 'admin'$$, 'ok:0', 'tour viewer cannot raise own tour role'),
  ('tour_viewer', $$delete from tour_members where tour_id = 'tour-b1'$$, 'ok:1', 'a member may leave the tour');

-- tour_dates
insert into cases values
  ('viewer',      $$select 1 from tour_dates$$, 'ok:2', 'member reads dates of the artist''s tours'),
  ('tour_viewer', $$select 1 from tour_dates$$, 'ok:1', 'tour member reads the tour''s dates'),
  ('stranger',    $$select 1 from tour_dates$$, 'ok:0', 'stranger reads no dates'),
  ('anonymous',   $$select 1 from tour_dates$$, 'ok:0', 'anonymous reads no dates'),
  ('editor',      $$insert into tour_dates (tour_id, date) values ('tour-a1', '2025-03-02')$$, 'ok:1', 'editor adds date'),
  ('viewer',      $$insert into tour_dates (tour_id, date) values ('tour-a1', '2025-03-02')$$, '42501', 'viewer cannot add date'),
  ('tour_viewer', $$insert into tour_dates (tour_id, date) values ('tour-b1', '2025-03-02')$$, '42501', 'tour viewer cannot add date'),
  ('stranger',    $$insert into tour_dates (tour_id, date) values ('tour-a1', '2025-03-02')$$, '42501', 'stranger cannot add date'),
  ('editor',      $$update tour_dates set city = 'Leeds' where id = 'date-a1'$$, 'ok:1', 'editor edits date'),
  ('viewer',      $$delete from tour_dates where id = 'date-a1'$$, 'ok:0', 'viewer cannot delete date'),
  ('super_setting', $$update tour_dates set city = 'Leeds'$$, 'ok:3', 'super administrator edits every date');

-- budget_items (a budget line table)
insert into cases values
  ('viewer',   $$select 1 from budget_items$$, 'ok:1', 'viewer reads the artist''s budget lines'),
  ('holder',   $$select 1 from budget_items$$, 'ok:1', 'permission holder reads budget lines'),
  ('stranger', $$select 1 from budget_items$$, 'ok:0', 'stranger reads no budget line'),
  ('anonymous',$$select 1 from budget_items$$, 'ok:0', 'anonymous reads no budget line'),
  ('editor',   $$insert into budget_items (tour_id, description) values ('tour-a1', 'Van')$$, 'ok:1', 'editor adds budget line'),
  ('viewer',   $$insert into budget_items (tour_id, description) values ('tour-a1', 'Van')$$, '42501', 'viewer cannot add budget line'),
  ('editor',   $$insert into budget_items (tour_id, description) values ('tour-b1', 'Van')$$, '42501', 'editor cannot add a line to another artist''s tour'),
  ('viewer',   $$update budget_items set total_cost = 1$$, 'ok:0', 'viewer cannot change budget lines'),
  ('editor',   $$update budget_items set total_cost = 1$$, 'ok:1', 'editor changes only own artist''s lines'),
  ('editor',   $$update budget_items set tour_id = 'tour-b1' where id = 'line-a1'$$, '42501', 'editor cannot move a line into another tour'),
  ('owner',    $$delete from budget_items$$, 'ok:1', 'owner deletes only own artist''s lines');

-- quelvar_schedule_items (a venue-day table, reached through its tour date)
insert into cases values
  ('tour_viewer', $$select 1 from quelvar_schedule_items$$, 'ok:1', 'tour member reads the date''s schedule'),
  ('viewer',      $$select 1 from quelvar_schedule_items$$, 'ok:1', 'artist member reads the date''s schedule'),
  ('stranger',    $$select 1 from quelvar_schedule_items$$, 'ok:0', 'stranger reads no schedule'),
  ('editor',      $$insert into quelvar_schedule_items (tour_id, venue_id, title) values ('tour-a1', 'date-a1', 'Soundcheck')$$, 'ok:1', 'editor adds schedule item'),
  ('editor',      $$insert into quelvar_schedule_items (tour_id, venue_id, title) values ('tour-a1', 'date-b1', 'Sneak')$$, '42501', 'the date decides, not the tour id the row claims'),
  ('viewer',      $$insert into quelvar_schedule_items (tour_id, venue_id, title) values ('tour-a1', 'date-a1', 'Soundcheck')$$, '42501', 'viewer cannot add schedule item'),
  ('tour_viewer', $$update quelvar_schedule_items set title = 'x'$$, 'ok:0', 'tour viewer cannot change schedule'),
  ('super_role',  $$delete from quelvar_schedule_items$$, 'ok:2', 'super administrator deletes any schedule item');

-- profiles: everybody signed in reads; each writes their own; role/status only by super admins.
insert into cases values
  ('stranger',   $$select 1 from profiles where id = '00000000-0000-0000-0000-000000000001'$$, 'ok:1', 'signed-in users read profiles'),
  ('anonymous',  $$select 1 from profiles$$, 'ok:0', 'anonymous reads no profile'),
  ('viewer',     $$update profiles set full_name = 'V' where id = '00000000-0000-0000-0000-000000000002'$$, 'ok:1', 'user renames self'),
  ('viewer',     $$update profiles set full_name = 'V' where id = '00000000-0000-0000-0000-000000000001'$$, 'ok:0', 'user cannot rename someone else'),
  ('viewer',     $$update profiles set role = 'admin' where id = '00000000-0000-0000-0000-000000000002'$$, '42501', 'user cannot raise own role'),
  ('viewer',     $$update profiles set status = 'active' where id = '00000000-0000-0000-0000-000000000002'$$, 'ok:1', 'unchanged status passes'),
  ('viewer',     $$update profiles set status = 'disabled' where id = '00000000-0000-0000-0000-000000000002'$$, '42501', 'user cannot change own status'),
  ('stranger',   $$insert into profiles (id, role) values ('00000000-0000-0000-0000-000000000004x', 'admin')$$, '42501', 'a profile cannot be made for someone else'),
  ('super_role', $$update profiles set role = 'admin' where id = '00000000-0000-0000-0000-000000000002'$$, 'ok:1', 'super administrator by role sets roles'),
  ('super_setting', $$update profiles set status = 'disabled' where id = '00000000-0000-0000-0000-000000000004'$$, 'ok:1', 'super administrator by setting sets status');

-- notifications: personal; others leave notices only where the model connects them.
insert into cases values
  ('viewer',   $$select 1 from notifications$$, 'ok:1', 'user reads own notices'),
  ('owner',    $$select 1 from notifications$$, 'ok:0', 'user reads nobody else''s notices'),
  ('super_role', $$select 1 from notifications$$, 'ok:0', 'notices stay personal even for super administrators'),
  ('viewer',   $$update notifications set is_read = true$$, 'ok:1', 'user marks own notice read'),
  ('stranger', $$update notifications set is_read = true$$, 'ok:0', 'stranger cannot touch others'' notices'),
  ('owner',    $$insert into notifications (user_id, title) values ('00000000-0000-0000-0000-000000000002', 'Hi')$$, 'ok:1', 'artist manager notifies a member'),
  ('stranger', $$insert into notifications (user_id, title) values ('00000000-0000-0000-0000-000000000002', 'Spam')$$, '42501', 'stranger cannot notify unconnected users'),
  ('stranger', $$insert into notifications (user_id, title) values ('00000000-0000-0000-0000-000000000004', 'Me')$$, 'ok:1', 'user notifies self'),
  ('stranger', $$delete from notifications$$, 'ok:0', 'stranger deletes no notice');

-- venues: the public directory reads without an account; writing needs one.
insert into cases values
  ('anonymous', $$select 1 from venues$$, 'ok:1', 'anonymous reads the venue directory'),
  ('anonymous', $$insert into venues (name, city) values ('Club', 'York')$$, '42501', 'anonymous cannot add venues'),
  ('stranger',  $$insert into venues (name, city, country) values (' hall ', 'LEEDS', 'gb')$$, '42501', 'a signed-in user adds no venue directly either');

select plan((select count(*)::int + 2 from cases));

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- The refusal reads as a sentence, not as a bare policy violation.
select is(tests.error_as('viewer', $$update profiles set role = 'admin' where id = '00000000-0000-0000-0000-000000000002'$$),
          'Only a super administrator can change a user''s role or status',
          'own role change is refused with a readable message');
select is(tests.error_as('invitee', $$update artist_members set user_id = '00000000-0000-0000-0000-00000000000a', invited_email = '', role = 'admin' where id = 'm-invite'$$),
          'An invitation can only be claimed by the invited user, who may not change it',
          'a claim that changes the role is refused with a readable message');

select * from finish();
rollback;
