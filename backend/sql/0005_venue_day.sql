-- Venue day: the records of one tour date (schedule, contacts, tasks, attachments, notes, venue
-- details, travel, stays, guest lists), day-type overrides, day-sheet templates, the shared venue
-- directory and the vehicles of travel legs.
--
-- Venue-day records name their tour date as venue_id; they reach their tour through it (and
-- through tour_id when a record has no date). Who may see a record inside the tour
-- (visibility_mode / visible_user_ids / visible_to) is the page's filter, not a security rule.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- An artist's own label, colours and icon for one day type.
create table if not exists public.day_type_overrides (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  tour_id text,
  tour_date_id text,
  type_key text,
  label text,
  color_from text,
  color_to text,
  color_from_hero text,
  color_to_hero text,
  icon_name text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint day_type_overrides_pkey primary key (id),
  constraint day_type_overrides_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade
);
create index if not exists day_type_overrides_updated_at_idx on public.day_type_overrides (updated_at);
create index if not exists day_type_overrides_artist_id_idx on public.day_type_overrides (artist_id);

-- One item of a tour date's schedule.
create table if not exists public.quelvar_schedule_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  title text,
  activity text,
  start_time text,
  time text,
  end_time text,
  description text,
  item_type text,
  travel_sub_type text,
  pickup_address text,
  date_offset text,
  estimated_duration_minutes integer,
  custom_color text,
  departure_timezone text,
  arrival_timezone text,
  sort_order integer,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_schedule_items_pkey primary key (id),
  constraint quelvar_schedule_items_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_schedule_items_updated_at_idx on public.quelvar_schedule_items (updated_at);
create index if not exists quelvar_schedule_items_venue_id_idx on public.quelvar_schedule_items (venue_id);

-- A contact of a tour date.
create table if not exists public.quelvar_contacts (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  name text,
  role text,
  phone text,
  email text,
  notes text,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_contacts_pkey primary key (id),
  constraint quelvar_contacts_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_contacts_updated_at_idx on public.quelvar_contacts (updated_at);
create index if not exists quelvar_contacts_venue_id_idx on public.quelvar_contacts (venue_id);

-- A to-do of a tour date.
create table if not exists public.quelvar_tasks (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  title text,
  description text,
  status text,
  due_date text,
  assigned_to text,
  completed_at text,
  is_completed boolean,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_tasks_pkey primary key (id),
  constraint quelvar_tasks_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_tasks_updated_at_idx on public.quelvar_tasks (updated_at);
create index if not exists quelvar_tasks_venue_id_idx on public.quelvar_tasks (venue_id);

-- A file attached to a tour date.
create table if not exists public.quelvar_attachments (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  file_name text,
  file_url text,
  file_type text,
  uploaded_by text,
  visible_to jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_attachments_pkey primary key (id),
  constraint quelvar_attachments_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_attachments_updated_at_idx on public.quelvar_attachments (updated_at);
create index if not exists quelvar_attachments_venue_id_idx on public.quelvar_attachments (venue_id);

-- A note of a tour date, by section.
create table if not exists public.quelvar_notes (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  section text,
  content text,
  status text,
  submitted_by text,
  sort_order integer,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_notes_pkey primary key (id),
  constraint quelvar_notes_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_notes_updated_at_idx on public.quelvar_notes (updated_at);
create index if not exists quelvar_notes_venue_id_idx on public.quelvar_notes (venue_id);

-- The tour's own facts about the venue of a tour date.
create table if not exists public.quelvar_venue_details (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  name text,
  address text,
  city text,
  country text,
  phone text,
  email text,
  website text,
  notes text,
  venue_type text,
  capacity integer,
  age_restriction text,
  stage_dimensions text,
  power_info text,
  loading_dock_info text,
  parking_info text,
  wifi_info text,
  curfew text,
  production_office_phone text,
  box_office_phone text,
  google_place_id text,
  google_maps_url text,
  canonical_venue_id text,
  latitude double precision,
  longitude double precision,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_venue_details_pkey primary key (id),
  constraint quelvar_venue_details_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_venue_details_updated_at_idx on public.quelvar_venue_details (updated_at);
create index if not exists quelvar_venue_details_venue_id_idx on public.quelvar_venue_details (venue_id);

-- A travel leg of a tour date.
create table if not exists public.quelvar_travel_info (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  date text,
  travel_type text,
  flight_number text,
  booking_reference text,
  airline_name text,
  origin_name text,
  origin_address text,
  origin_latitude double precision,
  origin_longitude double precision,
  departure_time text,
  departure_date_offset text,
  departure_timezone text,
  destination_name text,
  destination_address text,
  destination_latitude double precision,
  destination_longitude double precision,
  arrival_time text,
  arrival_date_offset text,
  arrival_timezone text,
  estimated_duration_minutes integer,
  timezone_difference numeric,
  manual_duration_override boolean,
  linked_schedule_item_id text,
  details text,
  file_url text,
  file_name text,
  uploaded_by text,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_travel_info_pkey primary key (id),
  constraint quelvar_travel_info_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists quelvar_travel_info_updated_at_idx on public.quelvar_travel_info (updated_at);
create index if not exists quelvar_travel_info_venue_id_idx on public.quelvar_travel_info (venue_id);

-- A hotel stay of a tour, anchored at a tour date.
create table if not exists public.accommodations (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  property_name text,
  address text,
  city text,
  country text,
  phone text,
  website text,
  booking_reference text,
  notes text,
  check_in_date text,
  check_out_date text,
  number_of_rooms integer,
  excluded_dates jsonb,
  latitude double precision,
  longitude double precision,
  visibility_mode text,
  visible_user_ids jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint accommodations_pkey primary key (id),
  constraint accommodations_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists accommodations_updated_at_idx on public.accommodations (updated_at);
create index if not exists accommodations_venue_id_idx on public.accommodations (venue_id);

-- A guest on a tour date's guest list.
create table if not exists public.guest_list_entries (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  guest_name text,
  pass_type text,
  priority text,
  plus_ones integer,
  contact_email text,
  contact_phone text,
  payment_status text,
  notes text,
  visible_to jsonb,
  requested_by text,
  status text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint guest_list_entries_pkey primary key (id),
  constraint guest_list_entries_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists guest_list_entries_updated_at_idx on public.guest_list_entries (updated_at);
create index if not exists guest_list_entries_venue_id_idx on public.guest_list_entries (venue_id);

-- The guest cap of a tour date.
create table if not exists public.guest_list_limits (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  tour_date_id text,
  max_guests integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint guest_list_limits_pkey primary key (id),
  constraint guest_list_limits_venue_id_fkey foreign key (venue_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists guest_list_limits_updated_at_idx on public.guest_list_limits (updated_at);
create index if not exists guest_list_limits_venue_id_idx on public.guest_list_limits (venue_id);

-- A tour's reusable day schedule.
create table if not exists public.quelvar_day_sheet_templates (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  name text,
  description text,
  template_data jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint quelvar_day_sheet_templates_pkey primary key (id),
  constraint quelvar_day_sheet_templates_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists quelvar_day_sheet_templates_updated_at_idx on public.quelvar_day_sheet_templates (updated_at);
create index if not exists quelvar_day_sheet_templates_tour_id_idx on public.quelvar_day_sheet_templates (tour_id);

-- The shared venue directory entry (one row per venue).
create table if not exists public.venues (
  id text not null default gen_random_uuid()::text,
  name text,
  city text,
  country text,
  region text,
  postcode text,
  google_place_id text,
  address text,
  phone text,
  website text,
  google_maps_url text,
  latitude double precision,
  longitude double precision,
  venue_type text,
  capacity integer,
  cap_band text,
  capacity_notes text,
  age_restriction text,
  parking_info text,
  wifi_info text,
  loading_dock_info text,
  freight_elevator text,
  curfew text,
  quiet_hours text,
  stage_dimensions text,
  power_info text,
  pa_system text,
  console text,
  monitor_system text,
  backline_available text,
  patch_info text,
  production_office_phone text,
  box_office_phone text,
  tech_specs_url text,
  accessibility_notes text,
  accessibility_url text,
  spec_pdf_urls jsonb,
  nearby_places jsonb,
  nearby_places_fetched_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint venues_pkey primary key (id)
);
create index if not exists venues_updated_at_idx on public.venues (updated_at);

-- Shared venue facts by venue name and city.
create table if not exists public.global_venue_details (
  id text not null default gen_random_uuid()::text,
  venue_name text,
  city text,
  country text,
  address text,
  phone text,
  website text,
  venue_type text,
  capacity integer,
  stage_dimensions text,
  power_info text,
  loading_dock_info text,
  parking_info text,
  wifi_info text,
  notes text,
  details jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint global_venue_details_pkey primary key (id)
);
create index if not exists global_venue_details_updated_at_idx on public.global_venue_details (updated_at);

-- A tour-fleet vehicle on a travel leg, with its fetched route.
create table if not exists public.travel_leg_vehicles (
  id text not null default gen_random_uuid()::text,
  travel_info_id text,
  tour_fleet_id text,
  tour_id text,
  avoid_tolls boolean,
  avoid_motorways boolean,
  avoid_ferries boolean,
  route_polyline text,
  route_duration_sec numeric,
  route_distance_m numeric,
  route_warnings jsonb,
  route_fetched_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint travel_leg_vehicles_pkey primary key (id),
  constraint travel_leg_vehicles_travel_info_id_fkey foreign key (travel_info_id)
    references public.quelvar_travel_info (id) on delete cascade,
  constraint travel_leg_vehicles_tour_fleet_id_fkey foreign key (tour_fleet_id)
    references public.tour_fleet (id) on delete cascade
);
create index if not exists travel_leg_vehicles_updated_at_idx on public.travel_leg_vehicles (updated_at);
create index if not exists travel_leg_vehicles_travel_info_id_idx on public.travel_leg_vehicles (travel_info_id);
create index if not exists travel_leg_vehicles_tour_fleet_id_idx on public.travel_leg_vehicles (tour_fleet_id);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- May the caller read a venue-day record (through its tour date, else its tour)?
create or replace function private.can_read_day(venue_id text, tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case when venue_id is not null then private.can_read_tour_date(venue_id)
                else private.can_read_tour(tour_id) end
$$;
revoke execute on function private.can_read_day(text, text) from public;
grant execute on function private.can_read_day(text, text) to anon, authenticated, service_role;

-- May the caller change a venue-day record (through its tour date, else its tour)?
create or replace function private.can_write_day(venue_id text, tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case when venue_id is not null then private.can_write_tour_date(venue_id)
                else private.can_write_tour(tour_id) end
$$;
revoke execute on function private.can_write_day(text, text) from public;
grant execute on function private.can_write_day(text, text) to anon, authenticated, service_role;

-- Travel leg vehicles follow their travel information's day.
call private.scope_parent_helpers('travel_leg', 'quelvar_travel_info', 'travel_info_id', 'day',
                                  '{venue_id,tour_id}');


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('day_type_overrides', '{artist_id}', 'can_read_artist', 'can_write_artist',
                         'Artist readers', 'Artist writers');
call private.scope_table('quelvar_schedule_items', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_contacts', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_tasks', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_attachments', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_notes', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_venue_details', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_travel_info', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('accommodations', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('guest_list_entries', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('guest_list_limits', '{venue_id,tour_id}', 'can_read_day', 'can_write_day',
                         'Tour readers', 'Tour writers');
call private.scope_table('quelvar_day_sheet_templates', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('travel_leg_vehicles', '{travel_info_id}', 'can_read_travel_leg', 'can_write_travel_leg',
                         'Tour readers', 'Tour writers');

-- venues: the public directory. Anyone may read it; clients write it only through procedures
-- (seeding from a tour date, moderation, administration); only administrators delete.
call private.expose_table('venues');
drop policy if exists "Anyone can read the venue directory" on public.venues;
create policy "Anyone can read the venue directory" on public.venues
  for select to anon, authenticated using (true);
drop policy if exists "Signed-in users can add venues" on public.venues;
drop policy if exists "Creators and administrators can update venues" on public.venues;
drop policy if exists "Administrators can delete venues" on public.venues;
create policy "Administrators can delete venues" on public.venues
  for delete to authenticated using ((select private.is_app_admin()));
create index if not exists venues_created_by_idx on public.venues (created_by);
-- One row per venue: the same place id, or the same name in the same city and country.
create unique index if not exists venues_google_place_id_key on public.venues (google_place_id);
create unique index if not exists venues_name_city_country_key
  on public.venues (lower(btrim(name)), lower(btrim(coalesce(city, ''))),
                    upper(btrim(coalesce(country, ''))));

-- global_venue_details: shared venue facts, read by every signed-in user.
call private.expose_table('global_venue_details');
drop policy if exists "Signed-in users can read global venue details" on public.global_venue_details;
create policy "Signed-in users can read global venue details" on public.global_venue_details
  for select to authenticated using (true);
drop policy if exists "Signed-in users can add global venue details" on public.global_venue_details;
create policy "Signed-in users can add global venue details" on public.global_venue_details
  for insert to authenticated with check (true);
drop policy if exists "Creators and administrators can update global venue details" on public.global_venue_details;
create policy "Creators and administrators can update global venue details" on public.global_venue_details
  for update to authenticated
  using (created_by = (select auth.uid())::text or (select private.is_app_admin()))
  with check (created_by = (select auth.uid())::text or (select private.is_app_admin()));
drop policy if exists "Creators and administrators can delete global venue details" on public.global_venue_details;
create policy "Creators and administrators can delete global venue details" on public.global_venue_details
  for delete to authenticated
  using (created_by = (select auth.uid())::text or (select private.is_app_admin()));
create index if not exists global_venue_details_created_by_idx on public.global_venue_details (created_by);
