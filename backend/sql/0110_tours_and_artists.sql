-- Artists and tours: the guards on an artist's identifying columns and the rename procedure that
-- keeps every copy of an artist's name in step.
--
-- Invariants guarded in this file (cited where enforced):
--   T1. An artist's name is changed only by someone who may manage the artist (owner, artist
--       admin, application administrator), because tours, crew, riders and permissions that
--       name the artist only by its name reach it through that name.
--   T2. An artist's owner_email (which makes its holder the owner) is changed only by the owner
--       or an application administrator; an editor can never make themselves the owner.
--   T3. A rename changes the artist and every row that names it (artist_name) in one
--       transaction, so no row is left pointing at the old name; each changed row gets a new
--       updated_at so that clients' pull sync fetches it.
--   T4. No two artists share a name ignoring letter case and surrounding blanks, at rename as
--       at creation (the unique index of 0120_artist_names.sql).
--   T5. Whoever creates an artist they own, or a tour of an artist they may read, can read the
--       new row back in the same statement.

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- T1, T2. Security invoker on purpose: current_user must be the request's role; procedures
-- running as their owner (rename_artist) and the privileged login pass.
create or replace function private.guard_artist_identity() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if current_user::text not in ('anon', 'authenticated') then
    return new;
  end if;
  if new.name is distinct from old.name and not private.can_manage_artist(old.id) then
    raise exception 'not_authorised: only an artist''s owner or admins can rename it'
      using errcode = '42501';
  end if;
  if lower(btrim(new.owner_email)) is distinct from lower(btrim(old.owner_email))
     and not (private.is_app_admin()
              or (private.current_email() is not null
                  and lower(btrim(old.owner_email)) = private.current_email())) then
    raise exception 'Only the artist''s owner can hand the artist to someone else'
      using errcode = '42501';
  end if;
  return new;
end
$$;
revoke execute on function private.guard_artist_identity() from public;
drop trigger if exists artists_guard_identity on public.artists;
create trigger artists_guard_identity before update on public.artists
  for each row execute function private.guard_artist_identity();

-- ─── Policies ───────────────────────────────────────────────────────────────────────────────
-- The read policies of artists and tours test the row's id against a set of ids read from the
-- table itself; a row being inserted is not in that set yet, so a creation that asks for the new
-- row back (insert ... returning, the client's .insert().select()) was refused although the
-- creator may read it. This extra read rule looks only at the row's own columns (T5); it opens
-- nothing the rules of 0002 did not already open. The tours' own rule admits the tour's artist
-- readers itself (one rule, so that an index answers it), which a separate rule did here before.
drop policy if exists "Owners can read their artists" on public.artists;
create policy "Owners can read their artists" on public.artists
  for select to authenticated
  using (lower(btrim(owner_email)) = (select private.current_email()));
drop policy if exists "Artist readers can read the artist's tours" on public.tours;

-- ─── Procedures ─────────────────────────────────────────────────────────────────────────────

-- Renames an artist and every copy of its name (T3). Errors carry a keyword the page reads:
-- "name_required" (blank name), "not_authorised" (caller may not manage the artist),
-- "name_taken" (another artist has the name, ignoring case; T4). Returns the renamed row.
create or replace function public.rename_artist(p_artist_id text, p_new_name text)
returns json
language plpgsql volatile security definer set search_path = ''
as $$
declare
  new_name text := btrim(coalesce(p_new_name, ''));
  old_name text;
  stamp text := to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
  renamed public.artists%rowtype;
  tbl text;
begin
  if new_name = '' then
    raise exception 'name_required: the artist needs a name' using errcode = 'P0001';
  end if;
  -- Permission first, and the same answer for a missing artist, so ids cannot be probed.
  if p_artist_id is null or not private.can_manage_artist(p_artist_id) then
    raise exception 'not_authorised: only an artist''s owner or admins can rename it'
      using errcode = '42501';
  end if;
  select a.name into old_name from public.artists a where a.id = p_artist_id for update;
  if not found then
    raise exception 'not_authorised: only an artist''s owner or admins can rename it'
      using errcode = '42501';
  end if;
  -- T4: renames to the same name (ignoring case) take turns, so two cannot both pass the check.
  perform pg_advisory_xact_lock(hashtextextended('artist-name:' || lower(new_name), 0));
  if exists (select 1 from public.artists a
              where a.id <> p_artist_id and lower(btrim(a.name)) = lower(new_name)) then
    raise exception 'name_taken: another artist is already called %', new_name
      using errcode = '23505';
  end if;

  begin
    update public.artists a set name = new_name, updated_at = stamp
     where a.id = p_artist_id and a.name is distinct from new_name;
  exception when unique_violation then
    -- Another transaction took the name between the check above and this write.
    raise exception 'name_taken: another artist is already called %', new_name
      using errcode = '23505';
  end;

  -- T3: rows that name the artist by id, or only by the old name (older rows). Each table is
  -- matched the way its own access check matches it; the table names are this fixed list.
  foreach tbl in array array['tours', 'crew_members', 'rider_packs', 'rapid_budgets',
                             'artist_access_requests', 'invitations'] loop
    execute format(
      'update public.%I t set artist_name = $1, updated_at = $2
        where (t.artist_id = $3 or (nullif(t.artist_id, '''') is null
                                    and lower(btrim(t.artist_name)) = lower(btrim($4))))
          and t.artist_name is distinct from $1', tbl)
      using new_name, stamp, p_artist_id, old_name;
  end loop;
  update public.artist_permissions p set artist_name = new_name, updated_at = stamp
   where (p.artist_id = p_artist_id
          or (nullif(p.artist_id, '') is null
              and lower(btrim(p.artist_name)) = lower(btrim(old_name))))
     and p.artist_name is distinct from new_name;

  select * into renamed from public.artists a where a.id = p_artist_id;
  return row_to_json(renamed);
end
$$;
revoke execute on function public.rename_artist(text, text) from public, anon;
grant execute on function public.rename_artist(text, text) to authenticated, service_role;
