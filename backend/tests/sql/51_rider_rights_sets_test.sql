-- Rider sections: who reads and changes a section row, decided from the caller's own rights
-- (owner, per-artist permission, membership) for packs naming their artist by id, by name
-- only, or naming none that exists; and the sets the row rules use answer exactly as the
-- per-pack checks do, for every persona.
begin;
\ir lib/fixture.psql

insert into tests.personas values
  ('c_owner_caps',   '00000000-0000-0000-0000-0000000000c1', 'OWNER-C@Q.Test',  'authenticated'),
  ('c_perm_editor',  '00000000-0000-0000-0000-0000000000c2', 'peditor@q.test',  'authenticated'),
  ('c_perm_viewer_member_editor',
                     '00000000-0000-0000-0000-0000000000c3', 'pviewer@q.test',  'authenticated'),
  ('c_member_admin', '00000000-0000-0000-0000-0000000000c4', 'madmin@q.test',   'authenticated'),
  ('c_member_editor','00000000-0000-0000-0000-0000000000c5', 'meditor@q.test',  'authenticated'),
  ('c_member_viewer','00000000-0000-0000-0000-0000000000c6', 'mviewer@q.test',  'authenticated'),
  -- A permission row without a level leaves the decision to membership.
  ('c_levelless_member_editor',
                     '00000000-0000-0000-0000-0000000000c7', 'plevel@q.test',   'authenticated');
insert into auth.users (id, email, email_confirmed_at)
select sub, lower(email), now() from tests.personas where name like 'c\_%';

-- The permission editor's grant names the artist by name only, written before the artist
-- existed, so it keeps no id.
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
values ('pc-editor', 'PEditor@q.test ', null, ' band c ', 'editor');
insert into public.artists (id, name, owner_email) values ('artist-c', 'Band C', ' owner-c@q.test');
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
values ('pc-viewer', 'pviewer@q.test', 'artist-c', 'Band C', 'viewer'),
       ('pc-levelless', 'plevel@q.test', 'artist-c', 'Band C', null);
insert into public.artist_members (id, artist_id, user_id, role) values
  ('mc-pviewer', 'artist-c', '00000000-0000-0000-0000-0000000000c3', 'editor'),
  ('mc-admin',   'artist-c', '00000000-0000-0000-0000-0000000000c4', 'admin'),
  ('mc-editor',  'artist-c', '00000000-0000-0000-0000-0000000000c5', 'editor'),
  ('mc-viewer',  'artist-c', '00000000-0000-0000-0000-0000000000c6', 'viewer'),
  ('mc-level',   'artist-c', '00000000-0000-0000-0000-0000000000c7', 'editor');

-- Artist C's packs by id, by name only (folded), by an empty id and its name; a pack naming no
-- artist that exists, by name and by id.
insert into public.rider_packs (id, artist_id, artist_name, title) values
  ('pc-id',      'artist-c',       'Band C',  'By id'),
  ('pc-name',    null,             ' BAND c', 'By name'),
  ('pc-empty',   '',               'band c',  'Empty id'),
  ('pc-unknown', null,             'Nobody',  'No artist'),
  ('pc-ghost',   'artist-missing', 'Band C',  'Missing artist id');
insert into public.rider_channels (id, rider_pack_id, channel_number, source_name)
select 'ch-' || id, id, 1, 'Kick' from public.rider_packs where id like 'pc-%';

-- persona, then per pack (id, name, empty, unknown, ghost): '-' nothing, 'r' read, 'rw' both.
create temp table rights (persona text, by_id text, by_name text, by_empty text, unknown text,
                          ghost text);
insert into rights values
  ('c_owner_caps',                'rw', 'rw', 'rw', '-',  '-'),
  ('c_perm_editor',               'rw', 'rw', 'rw', '-',  '-'),
  ('c_perm_viewer_member_editor', 'r',  'r',  'r',  '-',  '-'),
  ('c_member_admin',              'rw', 'rw', 'rw', '-',  '-'),
  ('c_member_editor',             'rw', 'rw', 'rw', '-',  '-'),
  ('c_member_viewer',             'r',  'r',  'r',  '-',  '-'),
  ('c_levelless_member_editor',   'rw', 'rw', 'rw', '-',  '-'),
  ('super_role',                  'rw', 'rw', 'rw', 'rw', 'rw'),
  ('stranger',                    '-',  '-',  '-',  '-',  '-'),
  ('owner',                       '-',  '-',  '-',  '-',  '-');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;
insert into cases
select r.persona, format(v.stmt, 'ch-' || p.pack), case when position(v.level in p.allowed) > 0
                                                        then 'ok:1' else 'ok:0' end,
       format('%s a channel of %s (%s)', v.verb, p.pack, p.allowed)
  from rights r,
       lateral (values ('pc-id', r.by_id), ('pc-name', r.by_name), ('pc-empty', r.by_empty),
                       ('pc-unknown', r.unknown), ('pc-ghost', r.ghost)) p(pack, allowed),
       (values ('r', 'reads', $$select 1 from rider_channels where id = %L$$),
               ('w', 'changes', $$update rider_channels set source_name = 'x' where id = %L$$))
         v(level, verb, stmt);
-- A new section row follows the same rule as a change.
insert into cases values
  ('c_perm_viewer_member_editor', $$insert into rider_backline (rider_pack_id) values ('pc-name')$$,
   '42501', 'a viewer permission keeps a member editor from adding'),
  ('c_perm_editor', $$insert into rider_backline (rider_pack_id) values ('pc-name')$$,
   'ok:1', 'a permission editor by name adds to a pack named by name'),
  ('c_member_editor', $$insert into rider_backline (rider_pack_id) values ('pc-unknown')$$,
   '42501', 'nobody but administrators adds to a pack without an artist'),
  -- A new pack is read back by its maker in the statement that makes it.
  ('c_member_editor', $$insert into rider_packs (id, artist_id, artist_name, title)
                         values ('pc-new-id', 'artist-c', 'Band C', 'New') returning id$$,
   'ok:1', 'a member editor reads back the pack made for an artist by id'),
  ('c_perm_editor', $$insert into rider_packs (id, artist_id, artist_name, title)
                       values ('pc-new-name', null, ' BAND C', 'New') returning id$$,
   'ok:1', 'a permission editor reads back the pack made for an artist by name');

-- The pack ids a persona's sets give, next to the packs the per-pack checks admit.
create function pg_temp.sets_as(persona text, out set_read text, out per_pack_read text,
                                out set_write text, out per_pack_write text)
language plpgsql as $$
begin
  perform tests.act_as(persona);
  select string_agg(id, ',' order by id) into set_read from (
    select x.id from private.readable_rider_section_ids() x(id)
    union select p.id from public.rider_packs p where private.is_app_admin()) s;
  select string_agg(p.id, ',' order by p.id) into per_pack_read from public.rider_packs p
   where private.can_read_rider_owner(p.tour_id, p.artist_id, p.artist_name);
  select string_agg(id, ',' order by id) into set_write from (
    select x.id from private.writable_rider_section_ids() x(id)
    union select p.id from public.rider_packs p where private.is_app_admin()) s;
  select string_agg(p.id, ',' order by p.id) into per_pack_write from public.rider_packs p
   where private.can_write_rider_editor(p.tour_id, p.artist_id, p.artist_name);
  perform set_config('role', 'none', true);
end
$$;

-- The fixture's and the 50_riders_test packs besides, for the personas of both files.
insert into public.artist_members (id, artist_id, user_id, role) values
  ('m-editor-b', 'artist-b', '00000000-0000-0000-0000-000000000003', 'editor');
insert into public.rider_packs (id, artist_id, artist_name, tour_id, title) values
  ('pack-a', 'artist-a', 'Band A', null, 'A'), ('pack-a1', null, 'Band A', 'tour-a1', 'A1'),
  ('pack-a2', null, null, 'tour-a2', 'A2'), ('pack-b', 'artist-b', 'Band B', null, 'B'),
  ('pack-b1', null, null, 'tour-b1', 'B1');

-- Calls of the per-pack helpers while a persona runs a statement: none, whatever number of other
-- users' packs the database holds, as the rules work from the caller's own rows.
create function pg_temp.pack_helper_calls_as(persona text, stmt text) returns bigint
language plpgsql as $$
declare
  helpers regprocedure[] := array['private.artist_id_by_name(text, text)',
                                  'private.rider_permission(text)',
                                  'private.can_write_rider_editor(text, text, text)',
                                  'private.can_read_rider_owner(text, text, text)'];
  before bigint;
  after bigint;
begin
  select sum(coalesce(pg_stat_get_xact_function_calls(h), 0)) into before from unnest(helpers) h;
  perform tests.run_as(persona, stmt);
  select sum(coalesce(pg_stat_get_xact_function_calls(h), 0)) into after from unnest(helpers) h;
  return after - before;
end
$$;
set local track_functions = 'all';

select plan((select count(*)::int from cases) + 2 * (select count(*)::int from tests.personas) + 3);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

create temp table sets as select p.name, s.* from tests.personas p, lateral pg_temp.sets_as(p.name) s;
select is(set_read, per_pack_read, name || ': the readable set is the packs the check admits')
  from sets;
select is(set_write, per_pack_write, name || ': the writable set is the packs the check admits')
  from sets;

select is(pg_temp.pack_helper_calls_as('c_member_editor', s), 0::bigint,
          s || ': no per-pack helper is called')
  from unnest(array['select 1 from public.rider_packs',
                    $$select 1 from public.rider_channels where rider_pack_id = 'pc-id'$$,
                    $$update public.rider_channels set source_name = 'y' where id = 'ch-pc-name'$$]) as s;

select * from finish();
rollback;
