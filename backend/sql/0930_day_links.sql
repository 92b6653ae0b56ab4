-- Venue-day rows link to a tour, a tour date (venue_id, and tour_date_id where kept) and, for a
-- travel leg, its schedule item. Their own rules judge a row by its date alone, so a row could
-- carry a writer's own date and another team's tour_id and so be printed on that team's sheets.
--
-- Invariants guarded in this file:
--   D1. A venue-day row is written only when every non-empty link is one the writer may change,
--       or names the same tour as the row's date does (a date belongs to one tour, so a reader
--       who may send in a note for a date also files it under that date's own tour).
--   D2. A travel leg links only a schedule item of its own day's tour, or one the writer may
--       change.
--   D3. A shared day sheet takes a tour's stays only when their date, when they have one, is a
--       date of that same tour.
-- D1 and D2 are restrictive policies beside each table's own rules, so they only ever take away.

-- Does this tour link agree with the row's day, or may the caller change the tour (D1)?
create or replace function private.day_links_writable(venue_id text, tour_id text,
                                                      tour_date_id text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  with day as (
    select private.day_tour_id(nullif(day_links_writable.venue_id, ''),
                               nullif(day_links_writable.tour_id, '')) as tour
  )
  select private.is_app_admin()
      or ((nullif(day_links_writable.tour_id, '') is null
           or day_links_writable.tour_id = (select d.tour_id from public.tour_dates d
                                             where d.id = nullif(day_links_writable.venue_id, ''))
           or private.can_write_tour(day_links_writable.tour_id))
          and (nullif(day_links_writable.tour_date_id, '') is null
               or (select d.tour_id from public.tour_dates d
                    where d.id = day_links_writable.tour_date_id) = (select tour from day)
               or private.can_write_tour_date(day_links_writable.tour_date_id)))
$$;
revoke execute on function private.day_links_writable(text, text, text) from public;
grant execute on function private.day_links_writable(text, text, text)
  to anon, authenticated, service_role;

-- May a travel leg of this day link this schedule item (D2)?
create or replace function private.schedule_link_writable(venue_id text, tour_id text,
                                                          item_id text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select nullif(item_id, '') is null
      or private.is_app_admin()
      or exists (select 1 from public.quelvar_schedule_items s
                  where s.id = schedule_link_writable.item_id
                    and (private.day_tour_id(s.venue_id, s.tour_id)
                           = private.day_tour_id(nullif(schedule_link_writable.venue_id, ''),
                                                 nullif(schedule_link_writable.tour_id, ''))
                         or private.can_write_day(s.venue_id, s.tour_id)))
$$;
revoke execute on function private.schedule_link_writable(text, text, text) from public;
grant execute on function private.schedule_link_writable(text, text, text)
  to anon, authenticated, service_role;

-- Adds the restrictive insert and update rules of D1 (and D2 when extra is given) to a table.
create or replace procedure private.require_day_links(tbl text, extra text default null)
language plpgsql
set search_path = ''
as $$
declare
  rule text := 'Every link of a day row must be writable';
  check_expr text := 'private.day_links_writable(venue_id, tour_id, tour_date_id)'
                     || coalesce(' and ' || extra, '');
begin
  execute format('drop policy if exists %I on public.%I', rule || ' on insert', tbl);
  execute format('create policy %I on public.%I as restrictive for insert to authenticated '
                 'with check (%s)', rule || ' on insert', tbl, check_expr);
  execute format('drop policy if exists %I on public.%I', rule || ' on update', tbl);
  execute format('create policy %I on public.%I as restrictive for update to authenticated '
                 'using (true) with check (%s)', rule || ' on update', tbl, check_expr);
end
$$;
revoke execute on procedure private.require_day_links(text, text) from public;

do $$
declare
  tbl text;
begin
  foreach tbl in array array['quelvar_schedule_items', 'quelvar_contacts', 'quelvar_tasks',
                             'quelvar_attachments', 'quelvar_notes', 'quelvar_venue_details',
                             'accommodations', 'guest_list_entries', 'guest_list_limits'] loop
    call private.require_day_links(tbl);
  end loop;
end
$$;
call private.require_day_links('quelvar_travel_info',
  'private.schedule_link_writable(venue_id, tour_id, linked_schedule_item_id)');

-- D3: the stays of a shared date are the tour's own, through their date as well as their tour.
-- (The day-sheet migration carries the same definition for new databases.)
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
