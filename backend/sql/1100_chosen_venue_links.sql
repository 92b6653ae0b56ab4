-- Which directory venue a show date plays is the venue its team chose, by id; the date's text
-- decides nothing on the server.
--
--   C1. A link (link_tour_date_venue) records the directory venue a team chose for one of its
--       show dates: the caller may change the date, the date is a show day, the venue is in the
--       directory. The date's name, city and country take no part: renaming a date neither
--       makes a link nor keeps or drops one, so naming a date like another team's venue gains
--       nothing. A date links one venue; choosing another replaces the link.
--   C2. Contributions to a directory venue (spec documents, nearby places, their refresh) need
--       such a link from a show date the caller may still change. What a contribution adds
--       names its author; the pages mark another account's additions, and super
--       administrators remove them.
--   C3. Opening a show date adds a venue the directory lacks only from the place service's own
--       answer, which the server kept when it looked the date up (seed_looked_up_venue): the
--       new row carries the service's name for the place, its address and place id, and the
--       date's city and country. The date's title is only the question asked; it never names a
--       public row, and a date whose question the service could not answer adds nothing. A
--       place already in the directory (same place id) is not added twice.

-- ─── C1 ─────────────────────────────────────────────────────────────────────────────────────

create or replace function public.link_tour_date_venue(p_tour_date_id text, p_venue_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  d public.tour_dates;
  v public.venues;
begin
  select * into d from public.tour_dates where id = p_tour_date_id;
  if auth.uid() is null or d.id is null or not private.can_write_tour_date(d.id) then
    raise exception 'not_authorised: you may not change this tour date' using errcode = '42501';
  end if;
  if not private.is_show_date(d) then
    raise exception 'not_linked: only a show date plays a venue' using errcode = '22023';
  end if;
  select * into v from public.venues where id = p_venue_id;
  if v.id is null then
    raise exception 'venue_not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  perform private.keep_venue_link(d.id, v.id);
  return jsonb_build_object('tour_date_id', d.id, 'venue_id', v.id);
end
$$;
revoke execute on function public.link_tour_date_venue(text, text) from public;
grant execute on function public.link_tour_date_venue(text, text) to authenticated, service_role;

-- ─── C2 ─────────────────────────────────────────────────────────────────────────────────────

create or replace function private.may_contribute_to_venue(p_venue_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select auth.uid() is not null and (
    private.is_super_admin()
    or exists (select 1 from private.tour_date_venue_links l
                 join public.tour_dates d on d.id = l.tour_date_id
                where l.venue_id = p_venue_id and private.can_write_tour_date(d.id)
                  and private.is_show_date(d)))
$$;
revoke execute on function private.may_contribute_to_venue(text) from public;
grant execute on function private.may_contribute_to_venue(text) to anon, authenticated, service_role;

-- ─── C3 ─────────────────────────────────────────────────────────────────────────────────────

-- Keeps the provider's answer to a lookup, with the service's own name for the place (called
-- by the venue-lookup server function only). Only the answer's known fields are kept, web
-- addresses only when they are http(s).
create or replace function private.keep_venue_answer(p_name text, p_city text, p_country text,
                                                     p_answer jsonb)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
  kept jsonb := '{}'::jsonb;
  k text;
begin
  if auth.uid() is null or jsonb_typeof(p_answer) <> 'object' then
    return;
  end if;
  foreach k in array array['name', 'address', 'phone', 'website', 'google_place_id',
                           'google_maps_url']
  loop
    if jsonb_typeof(p_answer -> k) = 'string' and length(p_answer ->> k) <= 2000
       and (k not in ('website', 'google_maps_url') or p_answer ->> k = ''
            or private.is_web_address(p_answer ->> k)) then
      kept := kept || jsonb_build_object(k, p_answer ->> k);
    end if;
  end loop;
  foreach k in array array['latitude', 'longitude'] loop
    if jsonb_typeof(p_answer -> k) = 'number' then
      kept := kept || jsonb_build_object(k, p_answer -> k);
    end if;
  end loop;
  insert into private.venue_lookup_answers (venue_key, answer, fetched_by)
  values (private.venue_lookup_key(p_name, p_city, p_country), kept, auth.uid()::text)
  on conflict (venue_key) do update
    set answer = excluded.answer, fetched_by = excluded.fetched_by, fetched_at = now();
end
$$;
revoke execute on function private.keep_venue_answer(text, text, text, jsonb) from public;
grant execute on function private.keep_venue_answer(text, text, text, jsonb)
  to authenticated, service_role;

-- Adds the directory venue the place service named for this show date, from the answer the
-- server kept when the date was looked up (within 30 days). Answers the new row, or the row
-- already holding that place; refuses (P0002) when the service gave no place for the date.
create or replace function public.seed_looked_up_venue(p_tour_date_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  d public.tour_dates;
  a jsonb;
  place_name text;
  found public.venues;
begin
  select * into d from public.tour_dates where id = p_tour_date_id;
  if auth.uid() is null or d.id is null or not private.can_write_tour_date(d.id) then
    raise exception 'not_authorised: you may not change this tour date' using errcode = '42501';
  end if;
  if not private.is_show_date(d) or btrim(coalesce(d.city, '')) = '' then
    raise exception 'invalid_venue: only a show date with a city seeds a venue'
      using errcode = '22023';
  end if;
  select answer into a from private.venue_lookup_answers
   where venue_key = private.venue_lookup_key(d.name, d.city, d.country)
     and fetched_at > now() - interval '30 days';
  place_name := btrim(coalesce(a ->> 'name', ''));
  if place_name = '' or nullif(btrim(a ->> 'google_place_id'), '') is null then
    raise exception 'not_looked_up: the place service named no place for this date'
      using errcode = 'P0002';
  end if;
  select * into found from public.venues where google_place_id = btrim(a ->> 'google_place_id');
  if found.id is not null then
    return to_jsonb(found);
  end if;
  insert into public.venues (name, city, country, google_place_id, address, phone, website,
                             google_maps_url, latitude, longitude, created_by)
  values (left(place_name, 200), left(btrim(d.city), 200),
          nullif(left(btrim(coalesce(d.country, '')), 100), ''),
          btrim(a ->> 'google_place_id'), nullif(a ->> 'address', ''), nullif(a ->> 'phone', ''),
          nullif(a ->> 'website', ''), nullif(a ->> 'google_maps_url', ''),
          case when (a ->> 'latitude')::double precision between -90 and 90
               then (a ->> 'latitude')::double precision end,
          case when (a ->> 'longitude')::double precision between -180 and 180
               then (a ->> 'longitude')::double precision end,
          auth.uid()::text)
  returning * into found;
  return to_jsonb(found);
end
$$;
revoke execute on function public.seed_looked_up_venue(text) from public;
grant execute on function public.seed_looked_up_venue(text) to authenticated, service_role;
