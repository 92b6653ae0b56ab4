-- Day-sheet share links: a tour administrator hands out a read-only link to one or more dates'
-- day sheets, with the sections it shows, an optional password, an expiry and an optional frozen
-- copy. Links live in the private schema: the gateway's share function issues them and keeps only
-- a SHA-256 of each token and an Argon2id hash of each password, never the clear text.
--
-- Invariants guarded in this file:
--   S1. No client role reads or writes the share table; anonymous callers reach a sheet only
--       through the gateway, which opens it with open_daysheet_share and the token's hash.
--   S2. Only the tour's administrators list, create and revoke its links, and a link names only
--       dates of its own tour.
--   S3. A link shows only the sections it was made with, and of those only what the tour shows
--       everyone: records restricted to selected users, unapproved notes and guests who are not
--       confirmed never leave the database, nor fields the sheet does not print.
--   S4. A revoked or expired link opens nothing, and the lookup says nothing about which it was.

create table if not exists private.daysheet_shares (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  venue_ids text[] not null,
  token_hash text not null,
  password_hash text,
  share_options jsonb not null default '{}',
  is_locked boolean not null default false,
  locked_content jsonb,
  expires_at timestamptz,
  revoked_at timestamptz,
  view_count integer not null default 0,
  last_viewed_at timestamptz,
  created_by text,
  created_at timestamptz not null default now(),
  constraint daysheet_shares_pkey primary key (id),
  constraint daysheet_shares_token_hash_key unique (token_hash),
  constraint daysheet_shares_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists daysheet_shares_tour_id_idx on private.daysheet_shares (tour_id);
revoke all on private.daysheet_shares from public, anon, authenticated;

-- Is a record open to everyone (S3)?
create or replace function private.shown_to_everyone(visibility_mode text) returns boolean
language sql immutable set search_path = ''
as $$ select coalesce(visibility_mode, 'everyone') = 'everyone' $$;
revoke execute on function private.shown_to_everyone(text) from public;

-- One date's sheet as a link shows it: the date and each included section's printed fields.
create or replace function private.daysheet_day_content(p_venue_id text, p_options jsonb)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  d public.tour_dates;
  body jsonb;
begin
  select * into d from public.tour_dates t where t.id = p_venue_id;
  if not found then
    return null;
  end if;
  body := jsonb_build_object('date', jsonb_build_object(
    'id', d.id, 'date', d.date, 'name', d.name, 'city', coalesce(d.city, d.venue_city),
    'country', coalesce(d.country, d.venue_country), 'day_type', d.day_type,
    'venue_name', d.venue_name));
  if (p_options ->> 'include_schedule')::boolean then
    body := body || jsonb_build_object('schedule', coalesce((
      select jsonb_agg(jsonb_build_object('title', s.title, 'description', s.description,
                                          'start_time', s.start_time, 'end_time', s.end_time,
                                          'date_offset', s.date_offset))
        from (select * from public.quelvar_schedule_items s where s.venue_id = d.id
                 and private.shown_to_everyone(s.visibility_mode) limit 100) s), '[]'));
  end if;
  if (p_options ->> 'include_notes')::boolean then
    body := body || jsonb_build_object('notes', coalesce((
      select jsonb_agg(jsonb_build_object('section', n.section, 'content', n.content)
                       order by n.sort_order nulls last, n.created_at)
        from (select * from public.quelvar_notes n where n.venue_id = d.id
                 and coalesce(n.status, 'approved') = 'approved'
                 and private.shown_to_everyone(n.visibility_mode) limit 100) n), '[]'));
  end if;
  if (p_options ->> 'include_venue')::boolean then
    body := body || jsonb_build_object('venue_details', coalesce((
      select jsonb_agg(jsonb_build_object(
               'name', v.name, 'address', v.address, 'phone', v.phone, 'email', v.email,
               'website', v.website, 'capacity', v.capacity, 'stage_dimensions', v.stage_dimensions,
               'production_office_phone', v.production_office_phone,
               'box_office_phone', v.box_office_phone, 'parking_info', v.parking_info,
               'wifi_info', v.wifi_info, 'power_info', v.power_info,
               'loading_dock_info', v.loading_dock_info, 'notes', v.notes))
        from (select * from public.quelvar_venue_details v where v.venue_id = d.id
                 and private.shown_to_everyone(v.visibility_mode) limit 50) v), '[]'));
  end if;
  if (p_options ->> 'include_accommodation')::boolean then
    -- The stay rule: anchored at the date, or checked in on or before it and out after it; not
    -- when the date is among the stay's hidden dates (a list, or text with commas).
    body := body || jsonb_build_object('stays', coalesce((
      select jsonb_agg(jsonb_build_object(
               'property_name', a.property_name, 'address', a.address, 'phone', a.phone,
               'check_in_date', a.check_in_date, 'check_out_date', a.check_out_date,
               'booking_reference', a.booking_reference, 'notes', a.notes))
        from (select * from public.accommodations a
               where a.tour_id = d.tour_id and private.shown_to_everyone(a.visibility_mode)
                 and (a.venue_id is null or a.venue_id = d.id
                      or exists (select 1 from public.tour_dates o
                                  where o.id = a.venue_id and o.tour_id = d.tour_id))
                 and (a.venue_id = d.id
                      or (d.date is not null and left(a.check_in_date, 10) <= d.date
                          and left(a.check_out_date, 10) > d.date))
                 and not (d.date = any (array(
                   select btrim(x) from unnest(string_to_array(
                     case jsonb_typeof(a.excluded_dates)
                       when 'array' then (select string_agg(e, ',')
                                            from jsonb_array_elements_text(a.excluded_dates) e)
                       when 'string' then a.excluded_dates #>> '{}'
                     end, ',')) x)))
               order by a.created_at limit 200) a), '[]'));
  end if;
  if (p_options ->> 'include_travel')::boolean then
    body := body || jsonb_build_object('travel', coalesce((
      select jsonb_agg(jsonb_build_object(
               'travel_type', t.travel_type, 'flight_number', t.flight_number,
               'origin_name', t.origin_name, 'destination_name', t.destination_name,
               'departure_time', t.departure_time, 'departure_timezone', t.departure_timezone,
               'departure_date_offset', t.departure_date_offset,
               'arrival_time', t.arrival_time, 'arrival_timezone', t.arrival_timezone,
               'booking_reference', t.booking_reference, 'details', t.details)
             order by t.departure_time)
        from (select * from public.quelvar_travel_info t where t.venue_id = d.id
                 and private.shown_to_everyone(t.visibility_mode) limit 50) t), '[]'));
  end if;
  if (p_options ->> 'include_contacts')::boolean then
    body := body || jsonb_build_object('contacts', coalesce((
      select jsonb_agg(jsonb_build_object('name', c.name, 'role', c.role, 'phone', c.phone,
                                          'email', c.email))
        from (select * from public.quelvar_contacts c where c.venue_id = d.id
                 and private.shown_to_everyone(c.visibility_mode) limit 100) c), '[]'));
  end if;
  if (p_options ->> 'include_guests')::boolean then
    body := body || jsonb_build_object('guests', coalesce((
      select jsonb_agg(jsonb_build_object('guest_name', g.guest_name, 'plus_ones', g.plus_ones,
                                          'pass_type', g.pass_type, 'status', g.status)
                       order by g.created_at)
        from (select * from public.guest_list_entries g where g.venue_id = d.id
                 and g.status in ('confirmed', 'collected', 'approved')
                 and (jsonb_typeof(g.visible_to) is distinct from 'array'
                      or jsonb_array_length(g.visible_to) = 0) limit 200) g), '[]'));
  end if;
  return body;
end
$$;
revoke execute on function private.daysheet_day_content(text, jsonb) from public;

-- What a link shows: the tour's name, its artist and logo address, and each date in date order.
create or replace function private.shared_daysheet_content(p_tour_id text, p_venue_ids text[],
                                                           p_options jsonb)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'tour', jsonb_build_object('name', t.name, 'artist_name', t.artist_name),
    'logo_url', (select a.logo_url from public.artists a
                  where a.id = t.artist_id
                     or (t.artist_id is null and lower(btrim(a.name)) = lower(btrim(t.artist_name)))
                  order by (a.id = t.artist_id) is true desc limit 1),
    'days', coalesce((select jsonb_agg(private.daysheet_day_content(d.id, p_options)
                                       order by d.date, d.id)
                        from public.tour_dates d
                       where d.tour_id = p_tour_id and d.id = any (p_venue_ids)), '[]'))
    from public.tours t where t.id = p_tour_id
$$;
revoke execute on function private.shared_daysheet_content(text, text[], jsonb) from public;

-- Listing, making, revoking, finding and opening a link (S1, S2, S4) are the share links' own,
-- beside the budget's (0980_share_link_helpers.sql).
