-- Row rules whose cost follows the caller's own data: beside a crowd of other teams, a team
-- member's reads and writes read about as many rows as the team's own, whatever the crowd.
begin;
\ir lib/fixture.psql

-- Artist A's budget and its line, and a day's guest.
insert into public.budgets (id, tour_id, name) values ('budget-a1', 'tour-a1', 'Main');
update public.budget_items set budget_id = 'budget-a1' where id = 'line-a1';
insert into public.guest_list_entries (id, tour_id, venue_id, guest_name)
values ('guest-a1', 'tour-a1', 'date-a1', 'Guest');
-- Rows whose links are partly or wholly empty: a tour's item with no day, lines and items of no
-- tour (administrators' alone) and merchandise of the artist rather than a tour.
insert into public.quelvar_schedule_items (id, tour_id, venue_id, title) values
  ('sched-a1-tour', 'tour-a1', null, 'Travel'), ('sched-none', null, null, 'Loose');
insert into public.budget_items (id, tour_id, description, total_cost) values
  ('line-none', null, 'Loose', 1);
insert into public.merch_items (id, tour_id, artist_id, name) values
  ('merch-a1', 'tour-a1', null, 'Shirt'), ('merch-a', null, 'artist-a', 'Poster'),
  ('merch-b', null, 'artist-b', 'Mug'), ('merch-none', null, null, 'Loose');

-- Rows of the tables read through several ways (author, tour, artist by id or name, team,
-- invited address, everyone), one per way and with links empty or missing; triggers off, so
-- that authors stay as written.
set local session_replication_role = replica;
insert into public.budgets (id, tour_id, name) values ('budget-b1', 'tour-b1', 'Main');
do $$
declare
  tbl text;
begin
  foreach tbl in array array['tasks', 'rapid_budgets', 'advance_form_templates'] loop
    execute format('insert into public.%I (id, created_by, tour_id, artist_id) values '
                   '(''w-author'', ''00000000-0000-0000-0000-000000000004'', null, null), '
                   '(''w-tour-a1'', null, ''tour-a1'', null), (''w-tour-a2'', null, ''tour-a2'', null), '
                   '(''w-tour-b1'', null, ''tour-b1'', null), (''w-artist-a'', null, null, ''artist-a''), '
                   '(''w-artist-b'', ''x'', null, ''artist-b''), (''w-none'', null, null, null), '
                   '(''w-empty'', '''', '''', '''')', tbl);
  end loop;
  foreach tbl in array array['budget_templates', 'rider_templates'] loop
    execute format('insert into public.%I (id, name, is_system_template, created_by, artist_id) '
                   'values (''t-system'', ''S'', true, null, null), (''t-plain'', ''P'', null, null, null), '
                   '(''t-editor'', ''E'', false, ''00000000-0000-0000-0000-000000000003'', null), '
                   '(''t-artist-a'', ''A'', null, null, ''artist-a''), '
                   '(''t-artist-b'', ''B'', false, null, ''artist-b''), (''t-empty'', ''X'', false, '''', '''')',
                   tbl);
  end loop;
end
$$;
insert into public.artist_members (id, artist_id, user_id, role, invited_email) values
  ('m-b-none', 'artist-b', null, 'viewer', null),
  ('m-b-stranger', 'artist-b', '00000000-0000-0000-0000-000000000004', 'viewer', null),
  ('m-b-pending', 'artist-b', null, 'viewer', ' Pending@q.test');
insert into public.tour_members (id, tour_id, user_id, invited_email) values
  ('tm-a1-invite', 'tour-a1', null, ' Invitee@Q.test'),
  ('tm-b1-stranger', 'tour-b1', '00000000-0000-0000-0000-000000000004', null),
  ('tm-a2-none', 'tour-a2', null, '');
insert into public.teams (id, name, owner_user_id) values
  ('team-1', 'One', '00000000-0000-0000-0000-000000000001'),
  ('team-2', 'Two', '00000000-0000-0000-0000-000000000004'), ('team-3', 'Three', null),
  ('team-4', 'Four', '');
insert into public.team_members (id, team_id, user_id, user_email) values
  ('tmem-1', 'team-2', '00000000-0000-0000-0000-000000000003', null),
  ('tmem-2', 'team-3', null, 'VIEWER@q.test'), ('tmem-3', 'team-4', null, null),
  ('tmem-4', null, '00000000-0000-0000-0000-000000000003', null),
  ('tmem-5', 'team-1', '00000000-0000-0000-0000-000000000002', null);
insert into public.invitations (id, team_id, invited_by_user_id, invited_email, status) values
  ('inv-1', 'team-2', '00000000-0000-0000-0000-000000000004', ' Invitee@Q.test', 'pending'),
  ('inv-2', 'team-1', '00000000-0000-0000-0000-000000000003', 'someone@else.test', 'accepted'),
  ('inv-3', 'team-3', null, null, 'pending'), ('inv-4', null, null, 'holder@q.test', 'pending'),
  ('inv-5', 'team-4', null, 'pending@q.test', 'pending');
insert into public.rider_packs (id, tour_id, artist_id, artist_name) values
  ('rp-tour', 'tour-a1', null, null), ('rp-artist', null, 'artist-a', null),
  ('rp-name', null, '', ' band a'), ('rp-name-only', null, null, 'Band B'),
  ('rp-id-first', 'tour-b1', 'artist-b', 'Band A'), ('rp-none', null, null, null);
insert into public.crew_members (id, artist_id, artist_name) values
  ('c-id', 'artist-a', null), ('c-name', '', 'BAND A '), ('c-name-only', null, 'Band B'),
  ('c-id-first', 'artist-b', 'Band A'), ('c-unknown', null, 'Nobody'), ('c-none', null, null);
-- A scenario counts its budget's tour where the budget exists, else its own.
insert into public.funding_sources (id, budget_id, tour_id) values
  ('f-budget', 'budget-a1', null), ('f-budget-first', 'budget-b1', 'tour-a1'),
  ('f-no-budget', 'budget-gone', 'tour-a1'), ('f-tour-b', null, 'tour-b1'),
  ('f-none', null, null);
set local session_replication_role = origin;

-- The crowd (triggers off: the rows are whole already): 400 other teams, each an artist with a member and a permission row, a tour
-- assigned to two addresses (every other one naming its artist by name only), 30 dates with
-- two schedule items and a guest each, and a budget of 20 lines.
set local session_replication_role = replica;
insert into public.artists (id, name, owner_email)
select 'crowd-a-' || i, 'Crowd ' || i, 'crowd' || i || '@q.test' from generate_series(1, 400) i;
insert into public.artist_members (id, artist_id, user_id, role)
select 'crowd-m-' || i, 'crowd-a-' || i, md5('crowd' || i)::uuid::text, 'editor'
  from generate_series(1, 400) i;
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
select 'crowd-p-' || i, 'agent' || i || '@q.test', null, 'Crowd ' || i, 'viewer'
  from generate_series(1, 400) i;
insert into public.tours (id, name, artist_id, artist_name, assigned_users)
select 'crowd-t-' || i, 'Tour ' || i, case when i % 2 = 0 then 'crowd-a-' || i end, 'Crowd ' || i,
       jsonb_build_array('crew' || i || '@q.test', 'driver' || i || '@q.test')
  from generate_series(1, 400) i;
insert into public.tour_dates (id, tour_id, date)
select 'crowd-d-' || i || '-' || d, 'crowd-t-' || i, date '2027-01-01' + d
  from generate_series(1, 400) i, generate_series(1, 30) d;
insert into public.quelvar_schedule_items (id, tour_id, venue_id, title)
select 'crowd-s-' || i || '-' || d || '-' || k, 'crowd-t-' || i, 'crowd-d-' || i || '-' || d, 'Item'
  from generate_series(1, 400) i, generate_series(1, 30) d, generate_series(1, 2) k;
insert into public.guest_list_entries (id, tour_id, venue_id, guest_name)
select 'crowd-g-' || i || '-' || d, 'crowd-t-' || i, 'crowd-d-' || i || '-' || d, 'Guest'
  from generate_series(1, 400) i, generate_series(1, 30) d;
insert into public.budgets (id, tour_id, name)
select 'crowd-b-' || i, 'crowd-t-' || i, 'Main' from generate_series(1, 400) i;
insert into public.budget_items (id, tour_id, budget_id, description, total_cost)
select 'crowd-l-' || i || '-' || k, 'crowd-t-' || i, 'crowd-b-' || i, 'Line', 10
  from generate_series(1, 400) i, generate_series(1, 20) k;
-- ... and of the tables read through several ways: each team's own rows of every kind.
insert into public.teams (id, name, owner_user_id)
select 'crowd-team-' || i, 'Team', md5('crowd' || i)::uuid::text from generate_series(1, 400) i;
insert into public.team_members (id, team_id, user_email)
select 'crowd-tm-' || i, 'crowd-team-' || i, 'crew' || i || '@q.test' from generate_series(1, 400) i;
insert into public.invitations (id, team_id, invited_by_user_id, invited_email, status)
select 'crowd-inv-' || i, 'crowd-team-' || i, md5('crowd' || i)::uuid::text,
       'driver' || i || '@q.test', 'pending'
  from generate_series(1, 400) i;
insert into public.tour_members (id, tour_id, user_id)
select 'crowd-tour-m-' || i, 'crowd-t-' || i, md5('crowd' || i)::uuid::text
  from generate_series(1, 400) i;
insert into public.tasks (id, created_by, tour_id)
select 'crowd-task-' || i, md5('crowd' || i)::uuid::text, 'crowd-t-' || i from generate_series(1, 400) i;
insert into public.rapid_budgets (id, created_by, artist_id)
select 'crowd-rapid-' || i, md5('crowd' || i)::uuid::text, 'crowd-a-' || i
  from generate_series(1, 400) i;
insert into public.advance_form_templates (id, created_by, tour_id)
select 'crowd-form-' || i, md5('crowd' || i)::uuid::text, 'crowd-t-' || i
  from generate_series(1, 400) i;
insert into public.budget_templates (id, name, created_by, artist_id)
select 'crowd-bt-' || i, 'T', md5('crowd' || i)::uuid::text, 'crowd-a-' || i
  from generate_series(1, 400) i;
insert into public.rider_templates (id, name, created_by, artist_id)
select 'crowd-rt-' || i, 'T', md5('crowd' || i)::uuid::text, 'crowd-a-' || i
  from generate_series(1, 400) i;
insert into public.rider_packs (id, tour_id, artist_id, artist_name)
select 'crowd-rp-' || i, null, case when i % 2 = 0 then 'crowd-a-' || i end, 'Crowd ' || i
  from generate_series(1, 400) i;
insert into public.crew_members (id, artist_id, artist_name)
select 'crowd-crew-' || i, case when i % 2 = 0 then 'crowd-a-' || i end, 'Crowd ' || i
  from generate_series(1, 400) i;
insert into public.funding_sources (id, budget_id, tour_id)
select 'crowd-f-' || i, 'crowd-b-' || i, 'crowd-t-' || i from generate_series(1, 400) i;
set local session_replication_role = origin;
analyze public.artists, public.artist_members, public.artist_permissions, public.tours,
        public.tour_members, public.tour_dates, public.quelvar_schedule_items,
        public.guest_list_entries, public.budgets, public.budget_items, public.teams,
        public.team_members, public.invitations, public.tasks, public.rapid_budgets,
        public.advance_form_templates, public.budget_templates, public.rider_templates,
        public.rider_packs, public.crew_members, public.funding_sources;

-- A crowd this small fits in a few pages, which the planner rightly reads whole; a large one it
-- reads through indexes where a query lets it. With sequential scans discouraged, a rule that
-- leaves no way in through an index (an OR across sets, a CASE, a set the planner cannot probe)
-- still reads the whole crowd, and that is what the cases below catch.
set local enable_seqscan = off;
-- Which makes every plan look costly enough to compile, and compiling them takes longer than
-- running them.
set local jit = off;

-- Rows of the crowded tables that one statement reads as a persona (by sequential and index
-- scans, inside the row rules' functions too), from this transaction's statistics of the tables
-- and their indexes (a row fetched through an index is counted on the index).
create function pg_temp.rows_read() returns bigint
language sql as $$
  with crowded(oid) as (
    values ('public.artists'::regclass), ('public.artist_members'::regclass),
           ('public.artist_permissions'::regclass), ('public.tours'::regclass),
           ('public.tour_dates'::regclass), ('public.quelvar_schedule_items'::regclass),
           ('public.guest_list_entries'::regclass), ('public.budgets'::regclass),
           ('public.budget_items'::regclass), ('public.tour_members'::regclass),
           ('public.teams'::regclass),
           ('public.team_members'::regclass), ('public.invitations'::regclass),
           ('public.tasks'::regclass), ('public.rapid_budgets'::regclass),
           ('public.advance_form_templates'::regclass), ('public.budget_templates'::regclass),
           ('public.rider_templates'::regclass), ('public.rider_packs'::regclass),
           ('public.crew_members'::regclass), ('public.funding_sources'::regclass))
  select sum(pg_stat_get_xact_tuples_returned(r) + pg_stat_get_xact_tuples_fetched(r))::bigint
    from (select oid as r from crowded
          union all
          select i.indexrelid from pg_index i join crowded c on c.oid = i.indrelid) as read
$$;

create function pg_temp.rows_read_as(persona text, stmt text, expect bigint) returns text
language plpgsql as $$
declare
  before bigint;
  n bigint;
begin
  perform tests.act_as(persona);
  before := pg_temp.rows_read();
  if stmt ~* '^\s*select' then
    execute format('select count(*) from (%s) as q', stmt) into n;
  else
    execute stmt;
    get diagnostics n = row_count;
  end if;
  perform set_config('role', 'none', true);
  if n is distinct from coalesce(expect, n) then
    return format('%s rows, expected %s', n, expect);
  end if;
  return case when pg_temp.rows_read() - before <= 200 then 'few'
              else (pg_temp.rows_read() - before) || ' rows read' end;
end
$$;

create temp table cases (persona text, stmt text, expect bigint, about text);
insert into cases values
  ('editor',   $$select * from public.quelvar_schedule_items where venue_id = 'date-a1'$$, 1,
   'a member reads a day''s schedule'),
  ('editor',   $$select * from public.guest_list_entries where venue_id = 'date-a1'$$, 1,
   'a member reads a day''s guests'),
  ('editor',   $$select * from public.budget_items where budget_id = 'budget-a1'$$, 1,
   'a member reads a budget''s lines'),
  ('editor',   $$update public.tour_dates set notes = 'n' where id = 'date-a1'$$, 1,
   'a member changes a tour date'),
  ('editor',   $$insert into public.quelvar_schedule_items (id, tour_id, venue_id, title)
                 values (gen_random_uuid()::text, 'tour-a2', 'date-a2', 'Soundcheck')$$, 1,
   'a member adds a schedule item'),
  ('holder',   $$select * from public.tour_dates where tour_id = 'tour-a2'$$, 1,
   'a holder by artist name reads a tour named by name'),
  ('assigned', $$select * from public.quelvar_schedule_items where venue_id = 'date-a1'$$, 1,
   'an assigned address reads a day''s schedule'),
  ('assigned', $$update public.quelvar_schedule_items set title = 't' where id = 'sched-a1'$$, 1,
   'an assigned address changes a schedule item'),
  ('stranger', $$select * from public.quelvar_schedule_items where venue_id = 'date-a1'$$, 0,
   'a stranger reads nothing, cheaply too'),
  ('editor',   $$select * from public.artists$$, 1,
   'a member lists their artists'),
  ('invitee',  $$select * from public.artists$$, 1,
   'an invitee lists the artist they are invited to'),
  ('editor',   $$select * from private.writable_tour_date_ids()$$, 2,
   'the writable day set'),
  ('assigned', $$select * from private.readable_tour_ids()$$, 1,
   'the readable tour set'),
  -- A new device's first page of a table: no filter of its own, in id order.
  ('editor',   $$select * from public.tours order by id limit 1000$$, 2,
   'a member''s first page of tours'),
  ('editor',   $$select * from public.tour_dates order by id limit 1000$$, 2,
   'a member''s first page of tour dates'),
  ('editor',   $$select * from public.budget_items order by id limit 1000$$, 1,
   'a member''s first page of budget lines'),
  ('editor',   $$select * from public.guest_list_entries order by id limit 1000$$, 1,
   'a member''s first page of guests'),
  ('assigned', $$select id from public.quelvar_schedule_items order by id limit 1000$$, null,
   'an assigned address''s first page of schedule items'),
  ('holder',   $$select * from public.tour_dates where updated_at > '2000' order by id limit 1000$$,
   2, 'a holder''s pull of changed tour dates'),
  -- ... of the tables read through several ways.
  ('editor',   $$select * from public.tasks order by id limit 1000$$, 3,
   'a member''s first page of tasks'),
  ('editor',   $$select * from public.rapid_budgets order by id limit 1000$$, 3,
   'a member''s first page of rapid budgets'),
  ('editor',   $$select * from public.advance_form_templates order by id limit 1000$$, 3,
   'a member''s first page of advance forms'),
  ('editor',   $$select * from public.budget_templates order by id limit 1000$$, 3,
   'a member''s first page of budget templates'),
  ('stranger', $$select * from public.rider_templates order by id limit 1000$$, null,
   'a stranger''s first page of rider templates'),
  ('editor',   $$select * from public.artist_members order by id limit 1000$$, 3,
   'a member''s first page of artist members'),
  ('invitee',  $$select * from public.tour_members order by id limit 1000$$, 1,
   'an invitee''s first page of tour members'),
  ('invitee',  $$select * from public.teams order by id limit 1000$$, 1,
   'an invitee''s first page of teams'),
  ('owner',    $$select * from public.team_members order by id limit 1000$$, 1,
   'an owner''s first page of team members'),
  ('editor',   $$select * from public.invitations order by id limit 1000$$, 1,
   'an inviter''s first page of invitations'),
  ('holder',   $$select * from public.rider_packs order by id limit 1000$$, 3,
   'a holder by name''s first page of rider packs'),
  ('holder',   $$select * from public.crew_members order by id limit 1000$$, 2,
   'a holder by name''s first page of crew'),
  ('editor',   $$select * from public.funding_sources order by id limit 1000$$, 2,
   'a member''s first page of funding sources');

-- The rule each reading policy stands for, as the per-row checks answer it, against which the
-- policies are compared row by row below, for callers of every kind.
create temp table rules (tbl text, rule text);
insert into rules values
  ('tours', 'private.can_read_tour(id) or private.can_read_artist(artist_id)'),
  ('tour_dates', 'private.can_read_tour(tour_id)'),
  ('budget_items', 'private.can_read_tour(tour_id)'),
  ('quelvar_schedule_items', 'private.can_read_day(venue_id, tour_id)'),
  ('guest_list_entries', 'private.can_read_day(venue_id, tour_id)'),
  ('merch_items', 'private.can_read_tour_or_artist(tour_id, artist_id)'),
  -- The tables read through several ways, against their rules as they were written before
  -- they were keyed (one OR per way).
  ('advance_form_templates',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
  ('artist_members',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids)) OR (user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)))'),
  ('budget_templates',
   '(COALESCE(is_system_template, false) OR ( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
  ('crew_members',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (private.artist_id_by_name(artist_id, artist_name) IN ( SELECT private.readable_artist_ids() AS readable_artist_ids)))'),
  ('funding_sources',
   'private.can_read_scenario(budget_id, tour_id)'),
  ('invitations',
   '(private.is_team_owner(team_id) OR (invited_by_user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
  ('rapid_budgets',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
  ('rider_packs',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids)) OR ((NULLIF(artist_id, ''''::text) IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))) OR ((NULLIF(artist_id, ''''::text) IS NULL) AND (lower(btrim(artist_name)) IN ( SELECT private.readable_artist_folded_names() AS readable_artist_folded_names))))'),
  ('rider_templates',
   '(COALESCE(is_system_template, false) OR ( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
  ('tasks',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
  ('team_members',
   '((team_id IN ( SELECT private.owned_team_ids() AS owned_team_ids)) OR (team_id IN ( SELECT private.member_team_ids() AS member_team_ids)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
  ('teams',
   '((owner_user_id = (( SELECT auth.uid() AS uid))::text) OR (id IN ( SELECT private.member_team_ids() AS member_team_ids)) OR (id IN ( SELECT private.invited_team_ids() AS invited_team_ids)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
  ('tour_members',
   '(( SELECT private.is_app_admin() AS is_app_admin) OR (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids)) OR (user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)))');
create temp table readers (persona text);
insert into readers values ('owner'), ('editor'), ('viewer'), ('holder'), ('tour_viewer'),
  ('assigned'), ('invitee'), ('stranger'), ('super_role'), ('super_setting'), ('owner_caps'),
  ('unconfirmed');

-- Rows of tbl on which its reading policy and the rule disagree for a persona (the policy
-- evaluated as written, outside row security, with the persona's claims); the crowd aside, as
-- the per-row checks are slow.
create function pg_temp.disagreeing(persona text, tbl text, rule text) returns bigint
language plpgsql as $$
declare
  policy text;
  n bigint;
begin
  select pg_get_expr(p.polqual, p.polrelid) into strict policy
    from pg_policy p
   where p.polrelid = format('public.%I', tbl)::regclass and p.polcmd = 'r'
     and p.polpermissive;
  perform tests.act_as(persona);
  perform set_config('role', 'none', true);
  execute format('select count(*) from public.%I where id not like ''crowd-%%'' '
                 'and coalesce(%s, false) <> coalesce(%s, false)', tbl, policy, rule) into n;
  return n;
end
$$;

select plan((select count(*)::int from cases) + (select count(*)::int from rules));

select is((select string_agg(r.persona || ': ' || d.n, ', ' order by r.persona)
             from readers r, pg_temp.disagreeing(r.persona, u.tbl, u.rule) as d(n)
            where d.n > 0),
          null, u.tbl || ': the reading policy admits exactly the rows its rule does, for everyone')
  from rules u;

-- Once to warm each plan, then measured.
select pg_temp.rows_read_as(persona, stmt, expect) from cases;
select is(pg_temp.rows_read_as(persona, stmt, expect), 'few',
          persona || ': ' || about || ' reads the team''s rows, not the crowd''s')
  from cases;

select * from finish();
rollback;
