-- Reading artists, teams and team members: who sees what, and plans that work the caller's
-- reach out once per statement rather than calling a function for every row of the table.
begin;
\ir lib/fixture.psql

-- Team T is the owner's: the viewer is a member by account, the editor by address only (in
-- another letter case); the invitee holds a pending invitation, the stranger an accepted one
-- to nothing he is still in.
insert into public.teams (id, name, owner_user_id) values
  ('team-t', 'Team T', '00000000-0000-0000-0000-000000000001'),
  ('team-u', 'Team U', '00000000-0000-0000-0000-00000000000b');
insert into public.team_members (id, team_id, user_id, user_email) values
  ('tm-viewer', 'team-t', '00000000-0000-0000-0000-000000000002', 'viewer@q.test'),
  ('tm-editor', 'team-t', null, ' Editor@Q.test ');
insert into public.invitations (id, team_id, invited_email, status) values
  ('inv-pending', 'team-t', 'INVITEE@q.test', 'pending'),
  ('inv-accepted', 'team-t', 'stranger@q.test', 'accepted');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases values
  ('owner',    $$select 1 from teams$$,                          'ok:1', 'the owner reads the team'),
  ('viewer',   $$select 1 from teams$$,                          'ok:1', 'a member by account reads it'),
  ('editor',   $$select 1 from teams$$,                          'ok:1', 'a member by address reads it'),
  ('invitee',  $$select 1 from teams$$,                          'ok:1', 'a pending invitee reads it'),
  ('stranger', $$select 1 from teams$$,                          'ok:0', 'an accepted invitation alone grants nothing'),
  ('owner',    $$select 1 from team_members$$,                   'ok:2', 'the owner reads the members'),
  ('editor',   $$select 1 from team_members$$,                   'ok:2', 'a member reads the members'),
  ('invitee',  $$select 1 from team_members$$,                   'ok:0', 'an invitee does not'),
  ('lookalike',$$select 1 from team_members$$,                   'ok:0', 'nor the owner of another team'),
  ('invitee',  $$select 1 from artists where id = 'artist-a'$$,  'ok:1', 'an artist invitee reads the artist'),
  ('stranger', $$select 1 from artists where id = 'artist-a'$$,  'ok:0', 'a stranger does not'),
  ('viewer',   $$select 1 from artists where id = 'artist-a'$$,  'ok:1', 'a member of the artist does');

-- The plan of a whole-table read as a persona, one text.
create function pg_temp.plan_as(persona text, stmt text) returns text
language plpgsql as $$
declare
  line text;
  plan text := '';
begin
  perform tests.act_as(persona);
  for line in execute 'explain (costs off) ' || stmt loop
    plan := plan || line || E'\n';
  end loop;
  perform set_config('role', 'none', true);
  return plan;
end
$$;

select plan((select count(*)::int from cases) + 3);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- A private helper called with a row's column runs once per row; one called with no
-- arguments inside a sub-select runs once. (The row's read keys, a pure function of its columns
-- that the index holds, are worked out again only on a page whose rows the bitmap lost.)
select doesnt_match(pg_temp.plan_as('owner', 'select * from public.' || t),
              'private\.(?!tagged_keys\()\w+\([^)]',
              t || ': no row-rule function is called per row')
  from unnest(array['artists', 'teams', 'team_members']) as t;

select * from finish();
rollback;
