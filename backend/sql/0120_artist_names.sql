-- Artist names: compared one way everywhere, unique under that comparison, and rows that name an
-- artist by id and by name kept in step.
--
-- Invariants guarded in this file (cited where enforced):
--   N1. Artist names are compared as lower-cased, trimmed text in every access helper, policy and
--       rename (A7). A lookup that read "Band A" where a check had read "band a" would let the
--       holder of one artist's permission reach another's data.
--   N2. No two artists share a name under N1, at creation as at rename. Pairs that existed before
--       are split by renaming every artist but the oldest to "<name> (2)", "(3)"..., together
--       with the rows that name it; each rename is recorded in private.artist_name_changes and
--       announced as a notice. Nothing is merged.
--   N3. A grant (artist permission, team invitation) that names its artist both ways follows the
--       id: its artist_name is the name of the artist its artist_id names; one that names it only
--       by name gets that artist's id when written, so the grant keeps pointing at the artist
--       it was checked against whatever is renamed or created later.
--   N4. An artist permission is granted, changed and removed only by someone who may manage the
--       artist it names (by id, or by the name resolved under N1).

-- ─── Definitions made before names were compared one way (N1) ──────────────────────────────
-- Rewrites one fragment of a function's definition where a database still holds the older
-- text: a migration that mends a helper of an earlier migration (which now carries the mended
-- text itself) brings databases made before up to the same definition, without a second copy
-- of the whole function. Does nothing when the function or the fragment is absent.
create or replace procedure private.rewrite_function(signature text, old_text text, new_text text)
language plpgsql
set search_path = ''
as $$
declare
  fn regprocedure := to_regprocedure(signature);
  def text;
begin
  if fn is null then
    return;
  end if;
  def := pg_get_functiondef(fn);
  if position(old_text in def) > 0 then
    execute replace(def, old_text, new_text);
  end if;
end
$$;
revoke execute on procedure private.rewrite_function(text, text, text) from public;

-- 0002 and 0110 now define these with the folded comparison.
call private.rewrite_function('private.artist_id_by_name(text, text)',
  'coalesce(artist_id, (select a.id from public.artists a where a.name = artist_name limit 1))',
  'coalesce(nullif(artist_id, ''''),
                  (select a.id from public.artists a
                    where lower(btrim(a.name)) = lower(btrim(artist_name)) limit 1))');
call private.rewrite_function('private.tour_artist_id(text)',
  'coalesce(t.artist_id,
                  (select a.id from public.artists a where a.name = t.artist_name limit 1))',
  'coalesce(nullif(t.artist_id, ''''),
                  (select a.id from public.artists a
                    where lower(btrim(a.name)) = lower(btrim(t.artist_name)) limit 1))');
call private.rewrite_function('private.tour_ids_with_role(text[], text[])',
  'select t.id from public.tours t join public.artists a on a.name = t.artist_name
   where t.artist_id is null',
  'select t.id from public.tours t
    join public.artists a on lower(btrim(a.name)) = lower(btrim(t.artist_name))
   where nullif(t.artist_id, '''') is null');
call private.rewrite_function('public.rename_artist(text, text)',
  ' and t.artist_name = $4))',
  '
                                    and lower(btrim(t.artist_name)) = lower(btrim($4))))');

-- ─── Existing duplicates are renamed, never merged (N2) ─────────────────────────────────────
create table if not exists private.artist_name_changes (
  artist_id text not null,
  old_name text not null,
  new_name text not null,
  reason text not null,
  changed_at timestamptz not null default now()
);

do $split$
declare
  dup record;
  n integer;
  candidate text;
  tbl text;
  stamp text := to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
begin
  for dup in
    select id, name, rank from (
      select a.id, a.name,
             row_number() over (partition by lower(btrim(a.name))
                                order by a.created_at nulls last, a.id) as rank
        from public.artists a) ranked
     where rank > 1
     order by lower(btrim(name)), rank
  loop
    n := dup.rank;
    loop
      candidate := btrim(dup.name) || ' (' || n || ')';
      exit when not exists (select 1 from public.artists a
                             where lower(btrim(a.name)) = lower(candidate));
      n := n + 1;
    end loop;
    update public.artists set name = candidate, updated_at = stamp where id = dup.id;
    -- The rows that reached this artist: by id, or by its exact old spelling without an id.
    foreach tbl in array array['tours', 'crew_members', 'rider_packs', 'rapid_budgets',
                               'artist_access_requests', 'invitations', 'artist_permissions'] loop
      execute format(
        'update public.%I t set artist_id = $1, artist_name = $2, updated_at = $3
          where t.artist_id = $1 or (nullif(t.artist_id, '''') is null and t.artist_name = $4)',
        tbl) using dup.id, candidate, stamp, dup.name;
    end loop;
    insert into private.artist_name_changes (artist_id, old_name, new_name, reason)
    values (dup.id, dup.name, candidate,
            'another artist had the same name ignoring letter case and surrounding blanks');
    raise notice 'artist % renamed from "%" to "%": its name was taken ignoring case',
      dup.id, dup.name, candidate;
  end loop;
end
$split$;

-- N2: one name per artist under the folded comparison (this index also serves the look-ups).
create unique index if not exists artists_name_folded_key on public.artists (lower(btrim(name)));
drop index if exists public.artists_name_lower_idx;

-- ─── Grants follow the artist's id (N3) ────────────────────────────────────
create or replace function private.align_artist_reference() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  found_name text;
begin
  if nullif(new.artist_id, '') is not null then
    select a.name into found_name from public.artists a where a.id = new.artist_id;
    if found and new.artist_name is distinct from found_name then
      new.artist_name := found_name;
    end if;
  elsif nullif(btrim(new.artist_name), '') is not null then
    new.artist_id := private.artist_id_by_name(null, new.artist_name);
  end if;
  return new;
end
$$;
revoke execute on function private.align_artist_reference() from public;

do $align$
declare
  tbl text;
begin
  foreach tbl in array array['invitations', 'artist_permissions'] loop
    execute format('drop trigger if exists %I on public.%I', tbl || '_align_artist', tbl);
    execute format('create trigger %I before insert or update of artist_id, artist_name '
                   'on public.%I for each row execute function private.align_artist_reference()',
                   tbl || '_align_artist', tbl);
  end loop;
end
$align$;

-- ─── artist_permissions (N1, N4) ────────────────────────────────────────────────────────────
-- The holder reads their own rows; artist managers keep them.
drop policy if exists "Holders and artist readers can read artist permissions" on public.artist_permissions;
create policy "Holders and artist readers can read artist permissions" on public.artist_permissions
  for select to authenticated
  using (lower(btrim(user_email)) = (select private.current_email())
         or (select private.is_app_admin())
         or private.artist_id_by_name(artist_id, artist_name)
            in (select private.readable_artist_ids()));
drop policy if exists "Artist managers can grant artist permissions" on public.artist_permissions;
create policy "Artist managers can grant artist permissions" on public.artist_permissions
  for insert to authenticated
  with check (private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name)));
drop policy if exists "Artist managers can update artist permissions" on public.artist_permissions;
create policy "Artist managers can update artist permissions" on public.artist_permissions
  for update to authenticated
  using (private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name)))
  with check (private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name)));
drop policy if exists "Artist managers and holders can delete artist permissions" on public.artist_permissions;
create policy "Artist managers and holders can delete artist permissions" on public.artist_permissions
  for delete to authenticated
  using (lower(btrim(user_email)) = (select private.current_email())
         or private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name)));
