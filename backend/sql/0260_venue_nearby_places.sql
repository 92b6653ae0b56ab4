-- Nearby places of a directory venue (`venues.nearby_places`, a jsonb array).
--
--   N1. Only those who may attach shared documents to the venue (super administrators and those
--       who may change a tour playing it) add a place or refresh the list; the row's update
--       policy (creator or administrator) is not what decides here.
--   N2. A user place is bounded (known category, trimmed text of limited length) and is stored
--       with source "user" and a fresh id, whatever the client sends.
--   N3. The list is refreshed from the places service by the server function venue-fetch-nearby
--       at most once per venue per 24 hours; the refresh keeps the user places. The two steps
--       of a refresh live in `private`, which the REST interface does not expose, so a client
--       cannot store fetched places of its own.

create or replace function public.append_venue_nearby_place(p_venue_id text, p_place jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  place_name text := btrim(coalesce(p_place ->> 'name', ''));
  category text := btrim(coalesce(p_place ->> 'category', ''));
  entry jsonb;
  result jsonb;
begin
  if not exists (select 1 from public.venues where id = p_venue_id) then
    raise exception 'venue_not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  if not private.can_attach_venue_spec(p_venue_id) then
    raise exception 'not_authorised: you may not add places to this venue' using errcode = '42501';
  end if;
  if place_name = '' or length(place_name) > 200 then
    raise exception 'invalid_place: a name of at most 200 characters is required'
      using errcode = '22023';
  end if;
  if category not in ('food', 'coffee', 'grocery', 'pharmacy', 'parking', 'atm', 'hospital',
                      'music_shop', 'laundry', 'train_station') then
    raise exception 'invalid_place: unknown category' using errcode = '22023';
  end if;
  entry := jsonb_build_object(
    'id', 'user-' || gen_random_uuid()::text,
    'name', place_name,
    'address', nullif(left(btrim(coalesce(p_place ->> 'address', '')), 500), ''),
    'category', category,
    'notes', nullif(left(btrim(coalesce(p_place ->> 'notes', '')), 1000), ''),
    'source', 'user',
    'distance_m', null, 'rating', null, 'lat', null, 'lng', null,
    'added_by', auth.uid()::text,
    'added_at', private.now_text());
  update public.venues v
     set nearby_places = case jsonb_typeof(v.nearby_places) when 'array' then v.nearby_places
                                                            else '[]'::jsonb end || entry,
         updated_at = private.now_text()
   where v.id = p_venue_id
  returning v.nearby_places into result;
  return result;
end
$$;
revoke execute on function public.append_venue_nearby_place(text, jsonb) from public;
grant execute on function public.append_venue_nearby_place(text, jsonb)
  to anon, authenticated, service_role;

-- Step one of a refresh: the venue's name and position, after the rights and the 24-hour limit.
create or replace function private.claim_venue_nearby_refresh(p_venue_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v public.venues;
begin
  select * into v from public.venues where id = p_venue_id;
  if not found then
    raise exception 'venue_not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  if not private.can_attach_venue_spec(p_venue_id) then
    raise exception 'not_authorised: you may not refresh this venue' using errcode = '42501';
  end if;
  if v.nearby_places_fetched_at is not null
     and v.nearby_places_fetched_at::timestamptz > now() - interval '24 hours' then
    raise exception 'rate_limited: nearby places of this venue were refreshed less than 24 hours ago'
      using errcode = 'P0001';
  end if;
  return jsonb_build_object('id', v.id, 'name', v.name, 'latitude', v.latitude,
                            'longitude', v.longitude);
end
$$;
revoke execute on function private.claim_venue_nearby_refresh(text) from public;
grant execute on function private.claim_venue_nearby_refresh(text) to authenticated, service_role;

-- Step two: the fetched places replace the earlier fetched ones; user places stay. The row is
-- locked and the limit checked again, so two refreshes at once store one list.
create or replace function private.store_venue_nearby_places(p_venue_id text, p_places jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v public.venues;
  kept jsonb;
  result jsonb;
begin
  select * into v from public.venues where id = p_venue_id for update;
  if not found then
    raise exception 'venue_not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  if not private.can_attach_venue_spec(p_venue_id) then
    raise exception 'not_authorised: you may not refresh this venue' using errcode = '42501';
  end if;
  if v.nearby_places_fetched_at is not null
     and v.nearby_places_fetched_at::timestamptz > now() - interval '24 hours' then
    raise exception 'rate_limited: nearby places of this venue were refreshed less than 24 hours ago'
      using errcode = 'P0001';
  end if;
  select coalesce(jsonb_agg(e), '[]'::jsonb) into kept
    from jsonb_array_elements(case jsonb_typeof(v.nearby_places) when 'array'
                                then v.nearby_places else '[]'::jsonb end) e
   where e ->> 'source' = 'user';
  update public.venues
     set nearby_places = kept || case jsonb_typeof(p_places) when 'array' then p_places
                                                            else '[]'::jsonb end,
         nearby_places_fetched_at = private.now_text(),
         updated_at = private.now_text()
   where id = p_venue_id
  returning to_jsonb(venues.*) into result;
  return result;
end
$$;
revoke execute on function private.store_venue_nearby_places(text, jsonb) from public;
grant execute on function private.store_venue_nearby_places(text, jsonb)
  to authenticated, service_role;
