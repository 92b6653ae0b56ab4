-- Rider packs and their sections per persona: the artist's readers read; only rider editors
-- (owner, per-artist permission "editor", else member admin/editor, administrators) write; a
-- per-artist permission below "editor" decides before membership; tour rights alone never write.
begin;
\ir lib/fixture.psql

-- The member editor also holds a viewer permission on artist B's name: it decides there.
insert into public.artist_members (id, artist_id, user_id, role) values
  ('m-editor-b', 'artist-b', '00000000-0000-0000-0000-000000000003', 'editor');
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
values ('p-editor-b', 'editor@q.test', null, 'band b', 'viewer');

insert into public.rider_packs (id, artist_id, artist_name, tour_id, title) values
  ('pack-a', 'artist-a', 'Band A', null, 'Band A Technical Rider'),
  ('pack-a1', null, 'Band A', 'tour-a1', 'Band A - A One Rider'),
  ('pack-b', 'artist-b', 'Band B', null, 'Band B Technical Rider');
insert into public.rider_channels (id, rider_pack_id, channel_number, source_name) values
  ('ch-a', 'pack-a', 1, 'Kick In'), ('ch-b', 'pack-b', 1, 'Vox');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- Every section table behaves like the channels.
insert into cases
select p.persona, format(p.stmt, t.tbl), p.expected, p.about || ' ' || t.tbl
  from (values ('rider_stage_plots'), ('rider_channels'), ('rider_hospitality'),
               ('rider_backline'), ('rider_attachments'), ('rider_custom_sections'),
               ('rider_party_members')) t(tbl),
       (values ('owner', $$insert into %I (rider_pack_id) values ('pack-a')$$, 'ok:1', 'owner adds to'),
               ('editor', $$insert into %I (rider_pack_id) values ('pack-a1')$$, 'ok:1', 'member editor adds to a tour pack in'),
               ('viewer', $$insert into %I (rider_pack_id) values ('pack-a')$$, '42501', 'member viewer cannot add to'),
               ('assigned', $$insert into %I (rider_pack_id) values ('pack-a1')$$, '42501', 'a user assigned to the tour cannot add to'),
               ('editor', $$insert into %I (rider_pack_id) values ('pack-b')$$, '42501', 'a viewer permission outranks membership in'),
               ('stranger', $$insert into %I (rider_pack_id) values ('pack-a')$$, '42501', 'stranger cannot add to'))
       p(persona, stmt, expected, about);

insert into cases values
  ('viewer',   $$select 1 from rider_packs where artist_name = 'Band A'$$, 'ok:2', 'viewer reads the artist''s packs'),
  ('viewer',   $$select 1 from rider_channels$$, 'ok:1', 'viewer reads the channels of its artist'),
  ('viewer',   $$update rider_channels set source_name = 'x'$$, 'ok:0', 'viewer changes no channel'),
  ('viewer',   $$update rider_packs set notes = 'x'$$, 'ok:0', 'viewer changes no pack'),
  ('holder',   $$update rider_packs set notes = 'x' where id = 'pack-a'$$, 'ok:0', 'viewer permission changes no pack'),
  ('editor',   $$update rider_packs set notes = 'x' where id = 'pack-a'$$, 'ok:1', 'member editor changes the pack'),
  ('editor',   $$update rider_channels set source_name = 'x' where id = 'ch-b'$$, 'ok:0', 'viewer permission keeps the member editor out'),
  ('editor',   $$select 1 from rider_channels where id = 'ch-b'$$, 'ok:1', 'but it still reads'),
  ('owner',    $$insert into rider_packs (artist_id, artist_name, title) values ('artist-a', 'Band A', 'New')$$, 'ok:1', 'owner creates a pack'),
  ('assigned', $$update rider_packs set notes = 'x' where id = 'pack-a1'$$, 'ok:0', 'tour assignment does not open the tour pack'),
  ('stranger', $$select 1 from rider_packs$$, 'ok:0', 'stranger reads no pack'),
  ('super_role', $$delete from rider_channels where id = 'ch-b'$$, 'ok:1', 'administrator deletes any channel');

select plan((select count(*)::int from cases));
select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;
select * from finish();
rollback;
