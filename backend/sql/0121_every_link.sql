-- Rows that link to more than one record: a write must pass for every link it fills.
--
-- Invariants guarded in this file:
--   L1. A row of a table whose reads admit it through any of its links (tasks, rapid budgets,
--       advance form templates, rider packs, merchandise items, day-type overrides) is written
--       only when every non-empty link is one the writer may change: its tour, and its artist —
--       which also passes when it is the artist of the row's own tour, so a tour writer files
--       the tour's rows under the tour's artist. Without this a row could carry the writer's
--       tour and another team's artist_id and so appear in that team.
--   L2. A tour names an organisation only when the writer belongs to that organisation (or the
--       tour already named it): organisation administrators reach every tour of theirs.
-- Both are restrictive policies beside each table's own rules, so they only ever take away.

-- May the caller write a row linked to this tour and this artist (L1)? Empty links pass.
create or replace function private.links_writable(tour_id text, artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or ((nullif(tour_id, '') is null or private.can_write_tour(tour_id))
          and (nullif(artist_id, '') is null
               or private.can_write_artist(artist_id)
               or artist_id = private.tour_artist_id(nullif(tour_id, ''))))
$$;
revoke execute on function private.links_writable(text, text) from public;
grant execute on function private.links_writable(text, text) to anon, authenticated, service_role;

-- Adds the restrictive insert and update rules of L1 to a table; artist_expr is the SQL that
-- names the row's artist id (a column, or a look-up by name).
create or replace procedure private.require_writable_links(tbl text, artist_expr text)
language plpgsql
set search_path = ''
as $$
declare
  rule text := 'Every link of a row must be writable';
  check_expr text := format('private.links_writable(tour_id, %s)', artist_expr);
begin
  execute format('drop policy if exists %I on public.%I', rule || ' on insert', tbl);
  execute format('create policy %I on public.%I as restrictive for insert to authenticated '
                 'with check (%s)', rule || ' on insert', tbl, check_expr);
  execute format('drop policy if exists %I on public.%I', rule || ' on update', tbl);
  execute format('create policy %I on public.%I as restrictive for update to authenticated '
                 'using (true) with check (%s)', rule || ' on update', tbl, check_expr);
end
$$;
revoke execute on procedure private.require_writable_links(text, text) from public;

call private.require_writable_links('tasks', 'artist_id');
call private.require_writable_links('rapid_budgets', 'private.artist_id_by_name(artist_id, artist_name)');
call private.require_writable_links('advance_form_templates', 'artist_id');
call private.require_writable_links('rider_packs', 'private.artist_id_by_name(artist_id, artist_name)');
call private.require_writable_links('merch_items', 'artist_id');
call private.require_writable_links('day_type_overrides', 'artist_id');

-- L2 ────────────────────────────────────────────────────────────────────────────────────────

-- May the caller file a tour under this organisation: a member of it, or the tour named it
-- already?
create or replace function private.can_name_organisation(tour_id text, organisation_id text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select nullif(organisation_id, '') is null
      or private.is_app_admin()
      or exists (select 1 from public.organisation_members o
                  where o.organisation_id = can_name_organisation.organisation_id
                    and o.user_id = auth.uid()::text)
      or exists (select 1 from public.tours t
                  where t.id = can_name_organisation.tour_id
                    and t.organisation_id = can_name_organisation.organisation_id)
$$;
revoke execute on function private.can_name_organisation(text, text) from public;
grant execute on function private.can_name_organisation(text, text)
  to anon, authenticated, service_role;

drop policy if exists "Tours name only the writer's organisations on insert" on public.tours;
create policy "Tours name only the writer's organisations on insert" on public.tours
  as restrictive for insert to authenticated
  with check (private.can_name_organisation(id, organisation_id));
drop policy if exists "Tours name only the writer's organisations on update" on public.tours;
create policy "Tours name only the writer's organisations on update" on public.tours
  as restrictive for update to authenticated
  using (true) with check (private.can_name_organisation(id, organisation_id));
