-- The access sets (which artists and tours the caller reaches) in PL/pgSQL with the same
-- queries as before. A set-returning SQL function with its own search_path is never inlined,
-- so PostgreSQL planned its whole union again on every call, and the wrappers planned the
-- inner function again too: a large share of a list read's time went to planning row rules.
-- PL/pgSQL keeps each query's plan for the life of the connection (the gateway's pooled
-- connections), so a call costs the look-ups only. The answers are unchanged: the bodies
-- below are the queries of 0002_access_model.sql, word for word.

create or replace function private.artist_ids_with_role(roles text[]) returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  with me as (select private.current_email() as email, auth.uid()::text as uid)
  select a.id from public.artists a, me
   where me.email is not null and lower(btrim(a.owner_email)) = me.email
     and (roles is null or 'owner' = any (roles))
  union
  select m.artist_id from public.artist_members m, me
   where m.user_id = me.uid and (roles is null or m.role = any (roles))
  union
  select coalesce(p.artist_id, a.id)
    from me, public.artist_permissions p
    left join public.artists a
      on p.artist_id is null and lower(btrim(a.name)) = lower(btrim(p.artist_name))
   where me.email is not null and lower(btrim(p.user_email)) = me.email
     and (p.artist_id is not null or a.id is not null)
     and (case when roles is null then p.permission_level is not null
               else p.permission_level = any (roles) end);
end
$$;

create or replace function private.tour_ids_with_role(artist_roles text[], tour_roles text[])
returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  with me as (select private.current_email() as email, auth.uid()::text as uid),
  artist_ids as (select x.id from private.artist_ids_with_role(artist_roles) as x(id))
  select t.id from public.tours t where t.artist_id in (select id from artist_ids)
  union
  -- Older tours name their artist only by its (unique) name.
  select t.id from public.tours t
    join public.artists a on lower(btrim(a.name)) = lower(btrim(t.artist_name))
   where nullif(t.artist_id, '') is null and a.id in (select id from artist_ids)
  union
  select m.tour_id from public.tour_members m, me
   where m.user_id = me.uid and (tour_roles is null or m.tour_role = any (tour_roles))
  union
  select t.id from me, public.tours t
    join public.organisation_members o on o.organisation_id = t.organisation_id
   where o.user_id = me.uid and o.org_role = 'org_admin'
     and (tour_roles is null or 'org_admin' = any (tour_roles))
  union
  select t.id from me, public.tours t,
         jsonb_array_elements_text(case jsonb_typeof(t.assigned_users)
                                     when 'array' then t.assigned_users
                                     else '[]'::jsonb end) as u(addr)
   where me.email is not null and lower(btrim(u.addr)) = me.email
     and (tour_roles is null or 'assigned' = any (tour_roles));
end
$$;

-- The named sets: the same role lists as before.
create or replace function private.readable_artist_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$ begin return query select x.id from private.artist_ids_with_role(null) as x(id); end $$;

create or replace function private.writable_artist_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select x.id from private.artist_ids_with_role(array['owner', 'admin', 'editor']) as x(id);
end
$$;

create or replace function private.managed_artist_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query select x.id from private.artist_ids_with_role(array['owner', 'admin']) as x(id);
end
$$;

create or replace function private.readable_tour_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$ begin return query select x.id from private.tour_ids_with_role(null, null) as x(id); end $$;

create or replace function private.writable_tour_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select x.id from private.tour_ids_with_role(array['owner', 'admin', 'editor'],
                                              array['admin', 'org_admin', 'editor', 'assigned'])
                as x(id);
end
$$;

create or replace function private.managed_tour_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select x.id from private.tour_ids_with_role(array['owner', 'admin'], array['admin']) as x(id);
end
$$;
