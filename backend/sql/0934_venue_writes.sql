-- Who writes the shared venue directory, and how.
--
--   D1. Clients never insert or update `venues` rows directly: a new directory venue is seeded
--       through seed_canonical_venue from a tour date the caller may change; every other change
--       goes through the moderated and administrative procedures (public_submit_venue, admin_*)
--       or the bounded contributions below. Only administrators delete.
--   D2. A seed carries only the fields a seed needs, each of bounded size; its name, city and
--       country are those of the caller's tour date; its website and map address are http(s)
--       only; its author is the caller.
--   D3. A contribution to a shared venue (spec documents, nearby places, refreshing them) needs
--       a link by id from a show date the caller may change to that venue
--       (link_tour_date_venue, made by the seed or by the venue-day pages when they use the
--       match), and the date must still play the venue. A name alone links nothing. Each
--       contribution names its author (uploaded_by, added_by), whatever the client says.
--   D4. The place lookup's shared answers are the provider's own answers, kept by the server
--       function (private.keep_venue_answer); what a user saves with save-venue-to-cache is
--       served back to that user only (private.cached_venue_answer).

-- ─── D1 ──────────────────────────────────────────────────────────────────────────────────────

drop policy if exists "Signed-in users can add venues" on public.venues;
drop policy if exists "Creators and administrators can update venues" on public.venues;

-- ─── D3: links from tour dates to directory venues ───────────────────────────────────────────

create table if not exists private.tour_date_venue_links (
  tour_date_id text not null,
  venue_id text not null,
  linked_by text not null,
  linked_at text not null default private.now_text(),
  constraint tour_date_venue_links_pkey primary key (tour_date_id),
  constraint tour_date_venue_links_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade,
  constraint tour_date_venue_links_venue_id_fkey foreign key (venue_id)
    references public.venues (id) on delete cascade
);
create index if not exists tour_date_venue_links_venue_id_idx
  on private.tour_date_venue_links (venue_id);
revoke all on private.tour_date_venue_links from public, anon, authenticated;
grant all on private.tour_date_venue_links to service_role;

create or replace function private.is_show_date(d public.tour_dates) returns boolean
language sql immutable set search_path = ''
as $$ select coalesce(nullif(btrim(d.day_type), ''), 'show_day') = 'show_day' $$;
revoke execute on function private.is_show_date(public.tour_dates) from public;

-- Stores the link of a date to a venue in the caller's name (a date links one venue).
create or replace function private.keep_venue_link(p_tour_date_id text, p_venue_id text)
returns void
language sql volatile security definer set search_path = ''
as $$
  insert into private.tour_date_venue_links (tour_date_id, venue_id, linked_by)
  values (p_tour_date_id, p_venue_id, auth.uid()::text)
  on conflict (tour_date_id) do update
    set venue_id = excluded.venue_id, linked_by = excluded.linked_by,
        linked_at = private.now_text()
$$;
revoke execute on function private.keep_venue_link(text, text) from public;

-- Records that the caller's show date plays this directory venue (one venue per date).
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
  select * into v from public.venues where id = p_venue_id;
  if v.id is null then
    raise exception 'venue_not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  if not private.is_show_date(d) or not private.date_plays_venue(d, v) then
    raise exception 'not_linked: this tour date does not play this venue' using errcode = '22023';
  end if;
  perform private.keep_venue_link(d.id, v.id);
  return jsonb_build_object('tour_date_id', d.id, 'venue_id', v.id);
end
$$;
revoke execute on function public.link_tour_date_venue(text, text) from public;
grant execute on function public.link_tour_date_venue(text, text) to authenticated, service_role;

-- May the caller contribute to this venue (spec documents, nearby places, their refresh)?
-- Super administrators, and those who may change a show date linked to it that still plays it.
create or replace function private.may_contribute_to_venue(p_venue_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select auth.uid() is not null and (
    private.is_super_admin()
    or exists (select 1 from private.tour_date_venue_links l
                 join public.tour_dates d on d.id = l.tour_date_id
                 join public.venues v on v.id = l.venue_id
                where l.venue_id = p_venue_id and private.can_write_tour_date(d.id)
                  and private.is_show_date(d) and private.date_plays_venue(d, v)))
$$;
revoke execute on function private.may_contribute_to_venue(text) from public;
grant execute on function private.may_contribute_to_venue(text) to anon, authenticated, service_role;

-- The directory migration's check, for databases that applied it before this rule.
create or replace function private.can_attach_venue_spec(p_venue_id text) returns boolean
language plpgsql stable security definer set search_path = ''
as $$ begin return private.may_contribute_to_venue(p_venue_id); end $$;

-- ─── D2: seeding ─────────────────────────────────────────────────────────────────────────────

-- The fields a seed may carry besides the date's name, city and country.
create or replace function private.venue_seed_fields() returns text[]
language sql immutable set search_path = ''
as $$
  select array['google_place_id', 'address', 'phone', 'website', 'google_maps_url', 'latitude',
               'longitude', 'venue_type', 'capacity', 'age_restriction', 'parking_info',
               'wifi_info', 'loading_dock_info', 'stage_dimensions', 'power_info',
               'production_office_phone', 'box_office_phone']
$$;
revoke execute on function private.venue_seed_fields() from public;

-- An address a page may open: http or https, no white space or control characters.
create or replace function private.is_web_address(t text) returns boolean
language sql immutable set search_path = ''
as $$ select t ~* '^https?://[^\s/?#]+[^\s\x01-\x1f\x7f]*$' $$;
revoke execute on function private.is_web_address(text) from public;
grant execute on function private.is_web_address(text) to authenticated, service_role;

-- Creates the directory venue a show date plays, named after the date (its name up to the
-- first comma, its city and country), with the given fields; links the date to it. A date that
-- already plays a directory venue, or a venue already there, answers the unique-key error
-- (23505). Answers the new row.
create or replace function public.seed_canonical_venue(p_tour_date_id text, p_fields jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  d public.tour_dates;
  fields jsonb := coalesce(p_fields, '{}'::jsonb);
  seed_name text;
  k text;
  item jsonb;
  val text;
  clean jsonb := '{}'::jsonb;
  created public.venues;
begin
  select * into d from public.tour_dates where id = p_tour_date_id;
  if auth.uid() is null or d.id is null or not private.can_write_tour_date(d.id) then
    raise exception 'not_authorised: you may not change this tour date' using errcode = '42501';
  end if;
  seed_name := btrim(split_part(coalesce(d.name, ''), ',', 1));
  if not private.is_show_date(d) or seed_name = '' or btrim(coalesce(d.city, '')) = '' then
    raise exception 'invalid_venue: only a show date with a name and a city seeds a venue'
      using errcode = '22023';
  end if;
  if length(seed_name) > 200 or length(btrim(d.city)) > 200 or length(coalesce(d.country, '')) > 100 then
    raise exception 'too_large: the date''s name, city or country is too long' using errcode = '22001';
  end if;
  if jsonb_typeof(fields) <> 'object' then
    raise exception 'invalid_fields: the fields must be an object' using errcode = '22023';
  end if;
  if exists (select 1 from public.venues v where private.date_plays_venue(d, v)) then
    raise exception 'duplicate: this tour date already plays a directory venue'
      using errcode = '23505';
  end if;
  for k, item in select * from jsonb_each(fields) loop
    if not k = any (private.venue_seed_fields()) then
      raise exception 'invalid_field: % is not part of a new venue', k using errcode = '22023';
    end if;
    if jsonb_typeof(item) = 'null' then
      continue;
    end if;
    if jsonb_typeof(item) not in ('string', 'number') or length(item #>> '{}') > 2000 then
      raise exception 'too_large: % must be a text of at most 2,000 characters', k
        using errcode = '22001';
    end if;
    val := btrim(item #>> '{}');
    if val = '' then
      continue;
    end if;
    if k in ('website', 'google_maps_url') and not private.is_web_address(
         case when k = 'website' and val !~* '^[a-z][a-z0-9+.-]*:' then 'https://' || val
              else val end) then
      raise exception 'unsafe_address: % must be an http or https address', k
        using errcode = '22023';
    end if;
    clean := clean || jsonb_build_object(k, val);
  end loop;
  begin
    insert into public.venues (name, city, country, google_place_id, address, phone, website,
                               google_maps_url, latitude, longitude, venue_type, capacity,
                               age_restriction, parking_info, wifi_info, loading_dock_info,
                               stage_dimensions, power_info, production_office_phone,
                               box_office_phone, created_by)
    values (seed_name, btrim(d.city), nullif(btrim(coalesce(d.country, '')), ''),
            coalesce(clean ->> 'google_place_id', nullif(btrim(d.google_place_id), '')),
            clean ->> 'address', clean ->> 'phone', clean ->> 'website',
            clean ->> 'google_maps_url', (clean ->> 'latitude')::double precision,
            (clean ->> 'longitude')::double precision, clean ->> 'venue_type',
            case when clean ->> 'capacity' ~ '^\s*[+-]?\d{1,9}' then
                   substring(clean ->> 'capacity' from '^\s*([+-]?\d{1,9})')::integer end,
            clean ->> 'age_restriction', clean ->> 'parking_info', clean ->> 'wifi_info',
            clean ->> 'loading_dock_info', clean ->> 'stage_dimensions', clean ->> 'power_info',
            clean ->> 'production_office_phone', clean ->> 'box_office_phone',
            auth.uid()::text)
    returning * into created;
  exception when invalid_text_representation then
    raise exception 'invalid_value: latitude and longitude must be numbers' using errcode = '22P02';
  end;
  if created.latitude not between -90 and 90 or created.longitude not between -180 and 180 then
    raise exception 'invalid_value: latitude or longitude out of range' using errcode = '22003';
  end if;
  if private.date_plays_venue(d, created) then
    perform private.keep_venue_link(d.id, created.id);
  end if;
  return to_jsonb(created);
end
$$;
revoke execute on function public.seed_canonical_venue(text, jsonb) from public;
grant execute on function public.seed_canonical_venue(text, jsonb) to authenticated, service_role;

-- ─── D4: the place lookup's shared answers ──────────────────────────────────────────────────

create table if not exists private.venue_lookup_answers (
  venue_key text not null,
  answer jsonb not null,
  fetched_by text not null,
  fetched_at timestamptz not null default now(),
  constraint venue_lookup_answers_pkey primary key (venue_key)
);
revoke all on private.venue_lookup_answers from public, anon, authenticated;
grant all on private.venue_lookup_answers to service_role;

-- The key of a lookup: name, city and country without case or outer spaces.
create or replace function private.venue_lookup_key(p_name text, p_city text, p_country text)
returns text
language sql immutable set search_path = ''
as $$
  select lower(btrim(coalesce(p_name, ''))) || chr(31) || lower(btrim(coalesce(p_city, '')))
         || chr(31) || lower(btrim(coalesce(p_country, '')))
$$;
revoke execute on function private.venue_lookup_key(text, text, text) from public;

-- Keeps the provider's answer to a lookup (called by the venue-lookup server function only:
-- `private` is not reachable through the REST interface). Only the answer's known fields are
-- kept, web addresses only when they are http(s).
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
  foreach k in array array['address', 'phone', 'website', 'google_place_id', 'google_maps_url']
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

-- The cached answer for a lookup, or null: the caller's own saved entry first (source
-- "cache"), else the provider's answer kept within the last 30 days (source "cache" when the
-- caller fetched it, "user" when another user did). Entries other users saved are not served.
create or replace function private.cached_venue_answer(p_name text, p_city text,
                                                       p_country text)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(
    (select jsonb_build_object('address', coalesce(g.address, ''), 'phone', coalesce(g.phone, ''),
                               'website', coalesce(g.website, ''), 'cached', true,
                               'source', 'cache')
       from public.global_venue_details g
      where g.created_by = auth.uid()::text
        and lower(btrim(g.venue_name)) = lower(btrim(p_name))
        and lower(btrim(coalesce(g.city, ''))) = lower(btrim(coalesce(p_city, '')))
        and (btrim(coalesce(p_country, '')) = ''
             or lower(btrim(coalesce(g.country, ''))) = lower(btrim(p_country)))
        and coalesce(nullif(btrim(g.address), ''), nullif(btrim(g.phone), ''),
                     nullif(btrim(g.website), '')) is not null
      order by g.updated_at desc nulls last limit 1),
    (select jsonb_build_object('address', '', 'phone', '', 'website', '') || a.answer
            || jsonb_build_object('cached', true,
                                  'source', case when a.fetched_by = auth.uid()::text
                                                 then 'cache' else 'user' end)
       from private.venue_lookup_answers a
      where a.venue_key = private.venue_lookup_key(p_name, p_city, p_country)
        and a.fetched_at > now() - interval '30 days'))
  where auth.uid() is not null
$$;
revoke execute on function private.cached_venue_answer(text, text, text) from public;
grant execute on function private.cached_venue_answer(text, text, text)
  to authenticated, service_role;
