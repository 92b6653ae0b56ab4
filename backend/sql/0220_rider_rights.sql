-- Riders: who may change a rider pack and its sections.
--
-- Invariants guarded in this file:
--   R1. A rider pack (and every section of it) is changed only by its rider editors: an
--       application administrator; the artist's owner (owner_email, ignoring case); else, when
--       the user holds a per-artist permission for the artist (by id, or by name ignoring
--       case), that permission's level must be "editor"; else an artist member with the role
--       "admin" or "editor". A per-artist permission therefore decides before membership does,
--       exactly as the rider page decides which controls to show.
--   R2. Who reads a pack is unchanged (tour and artist readers, 0007_riders.sql).
--   R3. A pack's artist is found by id, else by name; a pack whose artist cannot be found is
--       changed by administrators only (tour rights alone never open a rider for writing).

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- The caller's rider permission on an artist (R1): 'editor', another permission level, or null.
create or replace function private.rider_permission(artist_id text) returns text
language sql stable security definer set search_path = ''
as $$
  select case
    when private.current_email() is null or rider_permission.artist_id is null then null
    when exists (select 1 from public.artists a
                  where a.id = rider_permission.artist_id
                    and lower(btrim(a.owner_email)) = private.current_email()) then 'editor'
    else coalesce(
      (select p.permission_level from public.artist_permissions p
         join public.artists a on a.id = rider_permission.artist_id
        where lower(btrim(p.user_email)) = private.current_email()
          and (p.artist_id = a.id
               or (p.artist_id is null and lower(btrim(p.artist_name)) = lower(btrim(a.name))))
        order by array_position(array['editor', 'admin', 'commenter', 'viewer'], p.permission_level)
        limit 1),
      (select 'editor' from public.artist_members m
        where m.artist_id = rider_permission.artist_id and m.user_id = auth.uid()::text
          and m.role in ('admin', 'editor')
        limit 1))
  end
$$;
revoke execute on function private.rider_permission(text) from public;
grant execute on function private.rider_permission(text) to anon, authenticated, service_role;

-- May the caller read a rider pack with these links (R2)? The same rule as before, under the
-- name the section helpers below are generated from.
create or replace function private.can_read_rider_editor(tour_id text, artist_id text, artist_name text)
returns boolean
language sql stable security definer set search_path = ''
as $$ select private.can_read_rider_owner(tour_id, artist_id, artist_name) $$;
revoke execute on function private.can_read_rider_editor(text, text, text) from public;
grant execute on function private.can_read_rider_editor(text, text, text) to anon, authenticated, service_role;

-- May the caller change a rider pack with these links (R1, R3)?
create or replace function private.can_write_rider_editor(tour_id text, artist_id text, artist_name text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or coalesce(private.rider_permission(private.artist_id_by_name(artist_id, artist_name))
                  = 'editor', false)
$$;
revoke execute on function private.can_write_rider_editor(text, text, text) from public;
grant execute on function private.can_write_rider_editor(text, text, text) to anon, authenticated, service_role;

-- Sections follow their pack's rider editors.
call private.scope_parent_helpers('rider_section', 'rider_packs', 'rider_pack_id', 'rider_editor',
                                  '{tour_id,artist_id,artist_name}');

-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────
-- The same policy names as before, so these replace the tour-or-artist writer rules.

call private.scope_table('rider_packs', '{tour_id,artist_id,artist_name}', 'can_read_rider_owner',
                         'can_write_rider_editor', 'Rider readers', 'Rider writers');
call private.scope_table('rider_stage_plots', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_channels', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_hospitality', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_backline', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_attachments', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_comments', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_assets', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_custom_sections', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
call private.scope_table('rider_party_members', '{rider_pack_id}', 'can_read_rider_section',
                         'can_write_rider_section', 'Rider readers', 'Rider writers');
