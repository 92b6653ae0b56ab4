-- The access sets: which artists and tours the caller reaches (A1, A2), administrators aside.
-- Included by 0140_cheap_access_sets.sql and by 1020_flat_access_sets.sql, which brings
-- databases made before to the same definitions. Re-running it changes nothing.
--
-- Every branch starts from the caller's own rows (their address, account, memberships) and
-- reaches tours through an index, so a call costs what the caller's data costs however many
-- other teams the database holds. PL/pgSQL keeps each query's plan for the life of the
-- connection, and after a few calls one plan for any caller: a branch starts from the caller's
-- values (an unnested array of ids, an address), which the planner takes for a few rows whoever
-- calls. The row estimates (ROWS) tell it that a set is a user's few ids, not the default
-- thousand, so that policies probe them through indexes instead of scanning tables.

-- The addresses of a tour's assigned_users, folded as access checks compare them; an index
-- over it finds the tours assigned to an address.
create or replace function private.assigned_emails(assigned jsonb) returns text[]
language sql immutable parallel safe set search_path = ''
as $$
  select array(select lower(btrim(u.addr))
                 from jsonb_array_elements_text(case jsonb_typeof(assigned)
                                                  when 'array' then assigned
                                                  else '[]'::jsonb end) as u(addr)
                where u.addr is not null)
$$;
revoke execute on function private.assigned_emails(jsonb) from public;
grant execute on function private.assigned_emails(jsonb) to anon, authenticated, service_role;

-- Artists on which the caller holds one of roles (A1); null roles: any role.
create or replace function private.artist_ids_with_role(roles text[]) returns setof text
language plpgsql stable security definer set search_path = '' rows 10
as $$
declare
  me text := private.current_email();
  uid text := auth.uid()::text;
begin
  return query
  select a.id from public.artists a
   where me is not null and lower(btrim(a.owner_email)) = me
     and (roles is null or 'owner' = any (roles))
  union
  select m.artist_id from public.artist_members m
   where m.user_id = uid and (roles is null or m.role = any (roles))
  union
  select coalesce(p.artist_id, a.id)
    from public.artist_permissions p
    left join public.artists a
      on p.artist_id is null and lower(btrim(a.name)) = lower(btrim(p.artist_name))
   where me is not null and lower(btrim(p.user_email)) = me
     and (p.artist_id is not null or a.id is not null)
     and (case when roles is null then p.permission_level is not null
               else p.permission_level = any (roles) end);
end
$$;
revoke execute on function private.artist_ids_with_role(text[]) from public;
grant execute on function private.artist_ids_with_role(text[]) to anon, authenticated, service_role;

-- Tours the caller reaches through their artist with one of artist_roles, or with a standing of
-- tour_roles on the tour itself (A2); a null list: any role.
create or replace function private.tour_ids_with_role(artist_roles text[], tour_roles text[])
returns setof text
language plpgsql stable security definer set search_path = '' rows 20
as $$
declare
  me text := private.current_email();
  uid text := auth.uid()::text;
  artist_ids text[] := array(select x.id from private.artist_ids_with_role(artist_roles) as x(id));
begin
  return query
  select t.id from unnest(artist_ids) as x(id) join public.tours t on t.artist_id = x.id
  union
  -- Older tours name their artist only by its (unique) name.
  select t.id from unnest(artist_ids) as x(id)
    join public.artists a on a.id = x.id
    join public.tours t on lower(btrim(t.artist_name)) = lower(btrim(a.name))
   where nullif(t.artist_id, '') is null
  union
  select m.tour_id from public.tour_members m
   where m.user_id = uid and (tour_roles is null or m.tour_role = any (tour_roles))
  union
  select t.id from public.organisation_members o
    join public.tours t on t.organisation_id = o.organisation_id
   where o.user_id = uid and o.org_role = 'org_admin'
     and (tour_roles is null or 'org_admin' = any (tour_roles))
  union
  select t.id from public.tours t
   where me is not null and private.assigned_emails(t.assigned_users) @> array[me]
     and (tour_roles is null or 'assigned' = any (tour_roles));
end
$$;
revoke execute on function private.tour_ids_with_role(text[], text[]) from public;
grant execute on function private.tour_ids_with_role(text[], text[]) to anon, authenticated,
  service_role;

-- The named sets: the same role lists as the per-row checks.
create or replace function private.readable_artist_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 10
as $$ begin return query select x.id from private.artist_ids_with_role(null) as x(id); end $$;

create or replace function private.writable_artist_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 10
as $$
begin
  return query
  select x.id from private.artist_ids_with_role(array['owner', 'admin', 'editor']) as x(id);
end
$$;

create or replace function private.managed_artist_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 10
as $$
begin
  return query select x.id from private.artist_ids_with_role(array['owner', 'admin']) as x(id);
end
$$;

create or replace function private.readable_tour_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 20
as $$ begin return query select x.id from private.tour_ids_with_role(null, null) as x(id); end $$;

create or replace function private.writable_tour_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 20
as $$
begin
  return query
  select x.id from private.tour_ids_with_role(array['owner', 'admin', 'editor'],
                                              array['admin', 'org_admin', 'editor', 'assigned'])
                as x(id);
end
$$;

create or replace function private.managed_tour_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 20
as $$
begin
  return query
  select x.id from private.tour_ids_with_role(array['owner', 'admin'], array['admin']) as x(id);
end
$$;
