-- Budget: scenarios, the four kinds of cost line, the records that point at a line, income,
-- funding, custom categories, snapshots, rapid estimates and templates.
--
-- Every row reaches its tour through tour_id (funding sources through their scenario), so the
-- membership model of the access-model migration decides who reads and writes it. Money is
-- numeric in GBP unless a currency column says otherwise; dates are "YYYY-MM-DD" text;
-- created_at / updated_at are stored exactly as the client sends them.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- One budget scenario (version) of a tour, with its commission and contingency.
create table if not exists public.budgets (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  name text,
  description text,
  is_default boolean,
  notes text,
  management_commission_pct numeric,
  contingency_type text,
  contingency_value numeric,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budgets_pkey primary key (id),
  constraint budgets_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budgets_updated_at_idx on public.budgets (updated_at);
create index if not exists budgets_tour_id_idx on public.budgets (tour_id);

-- A crew salary line of a budget scenario.
create table if not exists public.salary_line_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  budget_id text,
  total_cost numeric,
  actual_amount numeric,
  "order" integer,
  notes text,
  payer_allocations jsonb,
  crew_name text,
  role text,
  show_day_rate numeric,
  number_of_show_days numeric,
  travel_day_rate numeric,
  number_of_travel_days numeric,
  per_diem_rate numeric,
  category text,
  description text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint salary_line_items_pkey primary key (id),
  constraint salary_line_items_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists salary_line_items_updated_at_idx on public.salary_line_items (updated_at);
create index if not exists salary_line_items_tour_id_idx on public.salary_line_items (tour_id);

-- One hotel night of a budget scenario.
create table if not exists public.accommodation_line_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  budget_id text,
  total_cost numeric,
  actual_amount numeric,
  "order" integer,
  notes text,
  payer_allocations jsonb,
  date text,
  location text,
  hotel_name text,
  number_of_rooms numeric,
  rate_per_room numeric,
  vat_treatment text,
  vat_amount numeric,
  bulk_group_id text,
  is_consolidated boolean,
  description text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint accommodation_line_items_pkey primary key (id),
  constraint accommodation_line_items_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists accommodation_line_items_updated_at_idx on public.accommodation_line_items (updated_at);
create index if not exists accommodation_line_items_tour_id_idx on public.accommodation_line_items (tour_id);

-- A budget line of a standard or custom category.
create table if not exists public.budget_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  budget_id text,
  total_cost numeric,
  actual_amount numeric,
  "order" integer,
  notes text,
  payer_allocations jsonb,
  category text,
  description text,
  quantity numeric,
  unit_cost numeric,
  date text,
  vat_treatment text,
  vat_amount numeric,
  source_expense_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budget_items_pkey primary key (id),
  constraint budget_items_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budget_items_updated_at_idx on public.budget_items (updated_at);
create index if not exists budget_items_tour_id_idx on public.budget_items (tour_id);

-- A bus and trucking line of a budget scenario.
create table if not exists public.bus_expense_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  budget_id text,
  total_cost numeric,
  actual_amount numeric,
  "order" integer,
  notes text,
  payer_allocations jsonb,
  expense_type text,
  custom_expense_type text,
  date text,
  description text,
  bus_day_rate numeric,
  number_of_days numeric,
  miles_driven numeric,
  diesel_price_per_litre numeric,
  calculated_diesel_cost numeric,
  parking_cost numeric,
  parking_daily_rate numeric,
  parking_num_days numeric,
  toll_cost numeric,
  perishables_cost numeric,
  fixed_cost numeric,
  vat_treatment text,
  vat_amount numeric,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint bus_expense_items_pkey primary key (id),
  constraint bus_expense_items_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists bus_expense_items_updated_at_idx on public.bus_expense_items (updated_at);
create index if not exists bus_expense_items_tour_id_idx on public.bus_expense_items (tour_id);

-- A team member's comment on one budget line.
create table if not exists public.budget_notes (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  line_item_type text,
  line_item_id text,
  note text,
  author_name text,
  author_email text,
  actioned boolean,
  created_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budget_notes_pkey primary key (id),
  constraint budget_notes_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budget_notes_updated_at_idx on public.budget_notes (updated_at);
create index if not exists budget_notes_tour_id_idx on public.budget_notes (tour_id);

-- A saved version of a tour's whole budget.
create table if not exists public.budget_snapshots (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  change_note text,
  is_auto boolean,
  snapshot jsonb,
  created_by_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budget_snapshots_pkey primary key (id),
  constraint budget_snapshots_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budget_snapshots_updated_at_idx on public.budget_snapshots (updated_at);
create index if not exists budget_snapshots_tour_id_idx on public.budget_snapshots (tour_id);

-- The GBP part of one expense counted against one budget line.
create table if not exists public.budget_allocations (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  budget_id text,
  expense_id text,
  budget_line_type text,
  budget_line_id text,
  allocated_amount numeric,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budget_allocations_pkey primary key (id),
  constraint budget_allocations_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budget_allocations_updated_at_idx on public.budget_allocations (updated_at);
create index if not exists budget_allocations_tour_id_idx on public.budget_allocations (tour_id);

-- A manual override of a budget line's actual cost.
create table if not exists public.manual_actuals (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  line_type text,
  line_item_id text,
  amount numeric,
  note text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint manual_actuals_pkey primary key (id),
  constraint manual_actuals_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists manual_actuals_updated_at_idx on public.manual_actuals (updated_at);
create index if not exists manual_actuals_tour_id_idx on public.manual_actuals (tour_id);

-- A signed correction of a budget line's actual cost.
create table if not exists public.actual_adjustments (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  line_type text,
  line_item_id text,
  amount numeric,
  note text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint actual_adjustments_pkey primary key (id),
  constraint actual_adjustments_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists actual_adjustments_updated_at_idx on public.actual_adjustments (updated_at);
create index if not exists actual_adjustments_tour_id_idx on public.actual_adjustments (tour_id);

-- A show fee or other income of a tour, with deal, tax, commission and actuals.
create table if not exists public.income (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  scenario_id text,
  budget_id text,
  venue_id text,
  description text,
  date text,
  location text,
  country text,
  currency text,
  guaranteed_amount numeric,
  potential_amount numeric,
  amount numeric,
  income_status text,
  exchange_rate_to_gbp numeric,
  exchange_rate_is_custom boolean,
  guaranteed_amount_gbp numeric,
  potential_amount_gbp numeric,
  guaranteed_net_gbp numeric,
  potential_net_gbp numeric,
  amount_gbp numeric,
  withholding_tax_rate numeric,
  withholding_tax_amount_gbp numeric,
  agent_commission_rate numeric,
  agent_commission_amount_gbp numeric,
  buyout_amount numeric,
  buyout_amount_gbp numeric,
  buyout_commissioned boolean,
  net_income_gbp numeric,
  deal_notes text,
  notes text,
  actual_received_gbp numeric,
  actual_received_local numeric,
  actual_received_currency text,
  actual_received_rate numeric,
  actual_received_rate_date text,
  actual_agent_commission_gbp numeric,
  actual_agent_commission_local numeric,
  actual_agent_commission_currency text,
  actual_agent_commission_rate numeric,
  actual_agent_commission_rate_date text,
  actual_wht_gbp numeric,
  actual_wht_local numeric,
  actual_wht_currency text,
  actual_wht_rate numeric,
  actual_wht_rate_date text,
  settlement_url text,
  settlement_name text,
  "order" integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint income_pkey primary key (id),
  constraint income_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists income_updated_at_idx on public.income (updated_at);
create index if not exists income_tour_id_idx on public.income (tour_id);

-- A grant or other funding of a budget scenario (budget_id is the scenario).
create table if not exists public.funding_sources (
  id text not null default gen_random_uuid()::text,
  budget_id text,
  scenario_id text,
  tour_id text,
  name text,
  type text,
  beneficiary text,
  amount_agreed_gbp numeric,
  amount_received_gbp numeric,
  status text,
  exclude_from_mgmt_comm boolean,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint funding_sources_pkey primary key (id),
  constraint funding_sources_budget_id_fkey foreign key (budget_id)
    references public.budgets (id) on delete cascade
);
create index if not exists funding_sources_updated_at_idx on public.funding_sources (updated_at);
create index if not exists funding_sources_budget_id_idx on public.funding_sources (budget_id);

-- A tour's own budget category.
create table if not exists public.custom_budget_categories (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  key text,
  label text,
  parent_tab text,
  name text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint custom_budget_categories_pkey primary key (id),
  constraint custom_budget_categories_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists custom_budget_categories_updated_at_idx on public.custom_budget_categories (updated_at);
create index if not exists custom_budget_categories_tour_id_idx on public.custom_budget_categories (tour_id);

-- A saved single-offer estimate of the rapid budget wizard.
create table if not exists public.rapid_budgets (
  id text not null default gen_random_uuid()::text,
  status text,
  artist_id text,
  artist_name text,
  venue_name text,
  venue_city text,
  venue_country text,
  show_date text,
  offer_amount numeric,
  offer_currency text,
  buyout_amount numeric,
  withholding_tax_rate numeric,
  agent_commission_rate numeric,
  offer_notes text,
  selected_crew_ids jsonb,
  crew_data jsonb,
  accommodation_rooms numeric,
  accommodation_rate numeric,
  accommodation_nights numeric,
  budget_contingency numeric,
  travel_days_required boolean,
  number_of_travel_days numeric,
  travel_method text,
  travel_costs jsonb,
  crew_travel_costs jsonb,
  offer_amount_gbp numeric,
  exchange_rate numeric,
  withholding_tax_amount numeric,
  agent_commission_amount numeric,
  net_income_gbp numeric,
  total_crew_costs numeric,
  total_travel_costs numeric,
  total_accommodation numeric,
  contingency_amount numeric,
  total_expenses numeric,
  estimated_profit numeric,
  tour_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rapid_budgets_pkey primary key (id)
);
create index if not exists rapid_budgets_updated_at_idx on public.rapid_budgets (updated_at);

-- A reusable budget (system templates are shared with everyone).
create table if not exists public.budget_templates (
  id text not null default gen_random_uuid()::text,
  name text,
  description text,
  currency text,
  includes_vat boolean,
  is_system_template boolean,
  artist_id text,
  template_data jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint budget_templates_pkey primary key (id)
);
create index if not exists budget_templates_updated_at_idx on public.budget_templates (updated_at);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- May the caller read a record of a budget scenario (else of the tour it names)?
create or replace function private.can_read_scenario(budget_id text, tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((select private.can_read_tour(b.tour_id) from public.budgets b
                      where b.id = budget_id),
                    tour_id is not null and private.can_read_tour(tour_id),
                    false) or private.is_app_admin()
$$;
revoke execute on function private.can_read_scenario(text, text) from public;
grant execute on function private.can_read_scenario(text, text) to anon, authenticated, service_role;

-- May the caller change a record of a budget scenario (else of the tour it names)?
create or replace function private.can_write_scenario(budget_id text, tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((select private.can_write_tour(b.tour_id) from public.budgets b
                      where b.id = budget_id),
                    tour_id is not null and private.can_write_tour(tour_id),
                    false) or private.is_app_admin()
$$;
revoke execute on function private.can_write_scenario(text, text) from public;
grant execute on function private.can_write_scenario(text, text) to anon, authenticated, service_role;

-- May the caller read a record scoped to a tour, else an artist, else its creator?
create or replace function private.can_read_scoped(tour_id text, artist_id text, created_by text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
        or created_by = auth.uid()::text
        or (tour_id is not null and private.can_read_tour(tour_id))
        or (artist_id is not null and private.can_read_artist(artist_id))
$$;
revoke execute on function private.can_read_scoped(text, text, text) from public;
grant execute on function private.can_read_scoped(text, text, text) to anon, authenticated, service_role;

-- May the caller change a record scoped to a tour, else an artist, else its creator?
create or replace function private.can_write_scoped(tour_id text, artist_id text, created_by text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
        or case when tour_id is not null then private.can_write_tour(tour_id)
                when artist_id is not null then private.can_write_artist(artist_id)
                else created_by = auth.uid()::text end
$$;
revoke execute on function private.can_write_scoped(text, text, text) from public;
grant execute on function private.can_write_scoped(text, text, text) to anon, authenticated, service_role;

-- May the caller read a template: system templates are everyone's, others their artist's or creator's?
create or replace function private.can_read_template(artist_id text, created_by text, is_system_template boolean) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce(is_system_template, false)
        or private.is_app_admin()
        or created_by = auth.uid()::text
        or (artist_id is not null and private.can_read_artist(artist_id))
$$;
revoke execute on function private.can_read_template(text, text, boolean) from public;
grant execute on function private.can_read_template(text, text, boolean) to anon, authenticated, service_role;

-- May the caller change a template: system templates only administrators?
create or replace function private.can_write_template(artist_id text, created_by text, is_system_template boolean) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
        or (not coalesce(is_system_template, false)
            and case when artist_id is not null then private.can_write_artist(artist_id)
                     else created_by = auth.uid()::text end)
$$;
revoke execute on function private.can_write_template(text, text, boolean) from public;
grant execute on function private.can_write_template(text, text, boolean) to anon, authenticated, service_role;


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('budgets', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('salary_line_items', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('accommodation_line_items', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('budget_items', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('bus_expense_items', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('budget_notes', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('budget_snapshots', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('budget_allocations', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('manual_actuals', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('actual_adjustments', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('income', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('custom_budget_categories', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('funding_sources', '{budget_id,tour_id}', 'can_read_scenario', 'can_write_scenario',
                         'Tour readers', 'Tour writers');
call private.scope_table('rapid_budgets', '{tour_id,artist_id,created_by}', 'can_read_scoped', 'can_write_scoped',
                         'Owners', 'Owners');
call private.scope_table('budget_templates', '{artist_id,created_by,is_system_template}', 'can_read_template', 'can_write_template',
                         'Template readers', 'Template owners');
