-- On the road and artist records: expenses, cash, travel plans, tasks and task templates,
-- personal calendar events, crew, artist contacts and vehicles, the tour fleet, comments and the
-- shared routing cache.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- Money spent for a tour; amount is always GBP.
create table if not exists public.expenses (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  category text,
  description text,
  vendor text,
  name text,
  amount numeric,
  currency text,
  exchange_rate_to_gbp numeric,
  amount_net numeric,
  vat_amount numeric,
  original_amount numeric,
  original_currency text,
  expense_date text,
  date text,
  payment_method text,
  custom_payment_method text,
  receipt_url text,
  location text,
  notes text,
  payer_allocations jsonb,
  tour_date_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint expenses_pkey primary key (id),
  constraint expenses_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists expenses_updated_at_idx on public.expenses (updated_at);
create index if not exists expenses_tour_id_idx on public.expenses (tour_id);

-- Cash taken in on a tour, in its own currency.
create table if not exists public.cash_entries (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  date text,
  amount numeric,
  currency text,
  description text,
  funding_source_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint cash_entries_pkey primary key (id),
  constraint cash_entries_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists cash_entries_updated_at_idx on public.cash_entries (updated_at);
create index if not exists cash_entries_tour_id_idx on public.cash_entries (tour_id);

-- One traveller's journey on a tour.
create table if not exists public.travel_plans (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  crew_name text,
  travel_method text,
  provider text,
  departs_from text,
  departs_at text,
  arrives_to text,
  arrives_at text,
  booking_ref text,
  carrier_number text,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint travel_plans_pkey primary key (id),
  constraint travel_plans_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists travel_plans_updated_at_idx on public.travel_plans (updated_at);
create index if not exists travel_plans_tour_id_idx on public.travel_plans (tour_id);

-- A to-do of a user, optionally scoped to a tour, tour date or artist.
create table if not exists public.tasks (
  id text not null default gen_random_uuid()::text,
  title text,
  notes text,
  due_date text,
  tour_id text,
  tour_date_id text,
  artist_id text,
  completed_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tasks_pkey primary key (id)
);
create index if not exists tasks_updated_at_idx on public.tasks (updated_at);

-- An artist's checklist applied to show days.
create table if not exists public.task_templates (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  name text,
  is_active boolean,
  applies_to_day_types jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint task_templates_pkey primary key (id),
  constraint task_templates_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade
);
create index if not exists task_templates_updated_at_idx on public.task_templates (updated_at);
create index if not exists task_templates_artist_id_idx on public.task_templates (artist_id);

-- One item of a task template, relative to the show day.
create table if not exists public.task_template_items (
  id text not null default gen_random_uuid()::text,
  template_id text,
  title text,
  days_offset integer,
  sort_order integer,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint task_template_items_pkey primary key (id),
  constraint task_template_items_template_id_fkey foreign key (template_id)
    references public.task_templates (id) on delete cascade
);
create index if not exists task_template_items_updated_at_idx on public.task_template_items (updated_at);
create index if not exists task_template_items_template_id_idx on public.task_template_items (template_id);

-- A user's own calendar entry.
create table if not exists public.personal_events (
  id text not null default gen_random_uuid()::text,
  user_id text,
  title text,
  all_day boolean,
  starts_at text,
  ends_at text,
  color text,
  location text,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint personal_events_pkey primary key (id)
);
create index if not exists personal_events_updated_at_idx on public.personal_events (updated_at);

-- A default crew member of an artist (by artist name), with day rates.
create table if not exists public.crew_members (
  id text not null default gen_random_uuid()::text,
  artist_name text,
  artist_id text,
  crew_name text,
  role text,
  email text,
  phone text,
  show_day_rate numeric,
  travel_day_rate numeric,
  per_diem_rate numeric,
  home_location text,
  nearest_major_station text,
  home_latitude double precision,
  home_longitude double precision,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint crew_members_pkey primary key (id)
);
create index if not exists crew_members_updated_at_idx on public.crew_members (updated_at);

-- A business contact of an artist.
create table if not exists public.artist_contacts (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  role text,
  name text,
  email text,
  phone text,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artist_contacts_pkey primary key (id),
  constraint artist_contacts_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade
);
create index if not exists artist_contacts_updated_at_idx on public.artist_contacts (updated_at);
create index if not exists artist_contacts_artist_id_idx on public.artist_contacts (artist_id);

-- A vehicle of an artist's library.
create table if not exists public.artist_vehicles (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  name text,
  vehicle_reg text,
  vehicle_type text,
  height_m numeric,
  width_m numeric,
  length_m numeric,
  weight_t numeric,
  axles integer,
  has_trailer boolean,
  default_avoid_tolls boolean,
  default_avoid_motorways boolean,
  default_avoid_ferries boolean,
  is_archived boolean,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artist_vehicles_pkey primary key (id),
  constraint artist_vehicles_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade
);
create index if not exists artist_vehicles_updated_at_idx on public.artist_vehicles (updated_at);
create index if not exists artist_vehicles_artist_id_idx on public.artist_vehicles (artist_id);

-- A library vehicle taken on a tour, with its snapshot.
create table if not exists public.tour_fleet (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  artist_vehicle_id text,
  snapshot jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tour_fleet_pkey primary key (id),
  constraint tour_fleet_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists tour_fleet_updated_at_idx on public.tour_fleet (updated_at);
create index if not exists tour_fleet_tour_id_idx on public.tour_fleet (tour_id);

-- A comment left on a tour's record.
create table if not exists public.comments (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  tour_date_id text,
  entity_type text,
  entity_id text,
  content text,
  author_email text,
  author_name text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint comments_pkey primary key (id),
  constraint comments_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists comments_updated_at_idx on public.comments (updated_at);
create index if not exists comments_tour_id_idx on public.comments (tour_id);

-- Shared cache of road-routing answers by key.
create table if not exists public.routing_cache (
  id text not null default gen_random_uuid()::text,
  cache_key text,
  response jsonb,
  provider text,
  expires_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint routing_cache_pkey primary key (id),
  constraint routing_cache_cache_key_key unique (cache_key)
);
create index if not exists routing_cache_updated_at_idx on public.routing_cache (updated_at);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- May the caller read a record of the artist named by id, else by name?
create or replace function private.can_read_artist_ref(artist_id text, artist_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.can_read_artist(private.artist_id_by_name(artist_id, artist_name))
$$;
revoke execute on function private.can_read_artist_ref(text, text) from public;
grant execute on function private.can_read_artist_ref(text, text) to anon, authenticated, service_role;

-- May the caller change a record of the artist named by id, else by name?
create or replace function private.can_write_artist_ref(artist_id text, artist_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.can_write_artist(private.artist_id_by_name(artist_id, artist_name))
$$;
revoke execute on function private.can_write_artist_ref(text, text) from public;
grant execute on function private.can_write_artist_ref(text, text) to anon, authenticated, service_role;

-- Task template items follow their template's artist.
call private.scope_parent_helpers('task_template', 'task_templates', 'template_id', 'artist', '{artist_id}');


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('expenses', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('cash_entries', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('travel_plans', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('tour_fleet', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('comments', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('tasks', '{tour_id,artist_id,created_by}', 'can_read_scoped', 'can_write_scoped',
                         'Owners', 'Owners');
call private.scope_table('task_templates', '{artist_id}', 'can_read_artist', 'can_write_artist',
                         'Artist readers', 'Artist writers');
call private.scope_table('artist_contacts', '{artist_id}', 'can_read_artist', 'can_write_artist',
                         'Artist readers', 'Artist writers');
call private.scope_table('artist_vehicles', '{artist_id}', 'can_read_artist', 'can_write_artist',
                         'Artist readers', 'Artist writers');
call private.scope_table('task_template_items', '{template_id}', 'can_read_task_template', 'can_write_task_template',
                         'Artist readers', 'Artist writers');
call private.personal_table('personal_events', 'user_id');
call private.scope_table('crew_members', '{artist_id,artist_name}', 'can_read_artist_ref', 'can_write_artist_ref',
                         'Artist readers', 'Artist writers');

-- routing_cache: a cache of public routing answers shared by every signed-in user.
call private.expose_table('routing_cache');
drop policy if exists "Signed-in users can read the routing cache" on public.routing_cache;
create policy "Signed-in users can read the routing cache" on public.routing_cache
  for select to authenticated using (true);
drop policy if exists "Signed-in users can add to the routing cache" on public.routing_cache;
create policy "Signed-in users can add to the routing cache" on public.routing_cache
  for insert to authenticated with check (true);
drop policy if exists "Signed-in users can refresh the routing cache" on public.routing_cache;
create policy "Signed-in users can refresh the routing cache" on public.routing_cache
  for update to authenticated using (true) with check (true);
drop policy if exists "Administrators can clear the routing cache" on public.routing_cache;
create policy "Administrators can clear the routing cache" on public.routing_cache
  for delete to authenticated using ((select private.is_app_admin()));
