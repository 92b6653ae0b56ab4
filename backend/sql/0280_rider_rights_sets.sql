-- Riders: who may read and change a rider pack's sections, worked out from the caller's own
-- rights instead of from every pack in the database.
--
-- The section tables' row rules ask whether a section's pack is in readable_rider_section_ids()
-- / writable_rider_section_ids(). As generated in 0220_rider_rights.sql those tested every pack
-- of the database with a per-pack call (artist_id_by_name, and for writing rider_permission
-- too), several times per statement, so one user's change of one channel took seconds once the
-- database held a few hundred other users' packs. They are restated here as the caller's artists
-- and tours first (owner, permission and membership rows found by the caller's own address and
-- account through their indexes), then the packs of those artists and tours through the packs'
-- indexes. The answers are those of 0220 row for row (R1–R3 there), administrators aside as for
-- every set form (the rules let them through before asking); rider_packs' reading rule uses the
-- same set. Applied after 0220, which generates the earlier forms, so applying the migrations
-- again ends with these.

-- Packs that name their artist only by name are found by the name as access checks compare it.
create index if not exists rider_packs_artist_name_folded_idx
  on public.rider_packs (lower(btrim(artist_name)));

-- The artists whose riders the caller may change (R1), administrators aside: the set form of
-- rider_permission(artist) = 'editor'. The caller's permission rows, each with the artist it
-- names (by id, else by name ignoring case). A permission with a level decides before
-- membership: an 'editor' one opens the artist, any other level keeps a member editor out; a
-- permission row without a level leaves the decision to membership, as rider_permission's
-- coalesce does. An owner by address (ignoring case) is an editor whatever the rows say.
-- Nothing without a confirmed address, as rider_permission answers null then.
create or replace function private.rider_editor_artist_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
declare
  me text := private.current_email();
  uid text := auth.uid()::text;
begin
  if me is null then
    return;
  end if;
  return query
  with granted as (
    select a.id, p.permission_level from public.artist_permissions p
      join public.artists a on a.id = p.artist_id
     where lower(btrim(p.user_email)) = me
    union all
    select a.id, p.permission_level from public.artist_permissions p
      join public.artists a on lower(btrim(a.name)) = lower(btrim(p.artist_name))
     where lower(btrim(p.user_email)) = me and p.artist_id is null
  )
  select a.id from public.artists a where lower(btrim(a.owner_email)) = me
  union
  select g.id from granted g where g.permission_level = 'editor'
  union
  select m.artist_id from public.artist_members m
   where m.user_id = uid and m.role in ('admin', 'editor')
     and not exists (select 1 from granted g
                      where g.id = m.artist_id and g.permission_level is not null);
end
$$;
revoke execute on function private.rider_editor_artist_ids() from public;
grant execute on function private.rider_editor_artist_ids() to anon, authenticated, service_role;

-- The packs of a set of artists, each pack's artist found as artist_id_by_name finds it: by id
-- when the pack names one, else by the (folded, unique) name.
create or replace function private.rider_pack_ids_of_artists(artist_ids text[])
returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select p.id from public.rider_packs p
   where p.artist_id = any (artist_ids) and p.artist_id <> ''
  union all
  select p.id from public.artists a
    join public.rider_packs p on lower(btrim(p.artist_name)) = lower(btrim(a.name))
   where a.id = any (artist_ids) and nullif(p.artist_id, '') is null;
end
$$;
revoke execute on function private.rider_pack_ids_of_artists(text[]) from public;
grant execute on function private.rider_pack_ids_of_artists(text[]) to anon, authenticated,
  service_role;

-- Packs whose sections the caller may change: can_write_rider_editor(pack) holds (R1, R3),
-- administrators aside. A pack whose artist cannot be found is in no artist's set, so
-- administrators alone reach it.
create or replace function private.writable_rider_section_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select x.id from private.rider_pack_ids_of_artists(
    array(select e.id from private.rider_editor_artist_ids() as e(id))) as x(id);
end
$$;

-- Packs whose sections the caller may read: can_read_rider_owner(pack) holds (R2), i.e. the
-- pack's tour is readable, or its artist (by id, else by name) is; administrators aside.
create or replace function private.readable_rider_section_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select p.id from public.rider_packs p
   where p.tour_id in (select t.id from private.readable_tour_ids() as t(id))
  union
  select x.id from private.rider_pack_ids_of_artists(
    array(select r.id from private.readable_artist_ids() as r(id))) as x(id);
end
$$;
revoke execute on function private.writable_rider_section_ids(), private.readable_rider_section_ids()
  from public;
grant execute on function private.writable_rider_section_ids(), private.readable_rider_section_ids()
  to anon, authenticated, service_role;

-- The folded names of the artists the caller may read, for packs naming their artist by name.
create or replace function private.readable_artist_folded_names() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select lower(btrim(a.name)) from public.artists a
   where a.id in (select r.id from private.readable_artist_ids() as r(id));
end
$$;
revoke execute on function private.readable_artist_folded_names() from public;
grant execute on function private.readable_artist_folded_names() to anon, authenticated,
  service_role;

-- Reading packs asks the same of the pack's own columns: the rule of 0220 called
-- artist_id_by_name for every pack, and a set of pack ids would not hold a pack being made,
-- which its maker reads back in the same statement.
alter policy "Rider readers can read rider_packs" on public.rider_packs
  using ((select private.is_app_admin())
         or tour_id in (select private.readable_tour_ids())
         or (nullif(artist_id, '') is not null
             and artist_id in (select private.readable_artist_ids()))
         or (nullif(artist_id, '') is null
             and lower(btrim(artist_name)) in (select private.readable_artist_folded_names())));

-- The reading rules of several ways in (the one above among them) in their keyed form, which
-- 1141_keyed_ways.sql brings older databases to.
\ir lib/keyed_ways.sql
