-- Budget versions (snapshots and restores), read-only share links and the administrators' data
-- recovery reads and repairs.
--
-- Versions are written only by create_tour_budget_snapshot / restore_tour_budget_snapshot, which
-- check the caller's right to change the tour; clients may still read and delete them. Share
-- links live in the private schema: the gateway's share function issues them and keeps only a
-- SHA-256 of each token and an Argon2id hash of each password, never the clear text.

-- ─── Versions ───────────────────────────────────────────────────────────────────────────────────

-- A version is the server's own record: tour writers delete versions but never write one.
drop policy if exists "Tour writers can insert budget_snapshots" on public.budget_snapshots;
drop policy if exists "Tour writers can update budget_snapshots" on public.budget_snapshots;

-- The current time in the text form every table stores.
create or replace function private.now_text() returns text
language sql stable set search_path = ''
as $$ select to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') $$;
revoke execute on function private.now_text() from public;
grant execute on function private.now_text() to authenticated, service_role;

-- Every budget row of a tour, by table, with the default scenario and the tour's currency.
create or replace function private.budget_content(p_tour_id text) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'scenario', (select to_jsonb(b) || jsonb_build_object('currency',
                          coalesce(nullif(t.budget_currency, ''), 'GBP'))
                   from public.tours t
                   left join public.budgets b on b.tour_id = t.id
                  where t.id = p_tour_id
                  order by b.is_default desc nulls last, b.created_at limit 1),
    'scenarios', coalesce((select jsonb_agg(to_jsonb(r) order by r.id) from public.budgets r
                            where r.tour_id = p_tour_id), '[]'),
    'budget_items', coalesce((select jsonb_agg(to_jsonb(r) order by r.id) from public.budget_items r
                               where r.tour_id = p_tour_id), '[]'),
    'salary_line_items', coalesce((select jsonb_agg(to_jsonb(r) order by r.id)
                                     from public.salary_line_items r
                                    where r.tour_id = p_tour_id), '[]'),
    'accommodation_line_items', coalesce((select jsonb_agg(to_jsonb(r) order by r.id)
                                            from public.accommodation_line_items r
                                           where r.tour_id = p_tour_id), '[]'),
    'bus_expense_items', coalesce((select jsonb_agg(to_jsonb(r) order by r.id)
                                     from public.bus_expense_items r
                                    where r.tour_id = p_tour_id), '[]'),
    'income', coalesce((select jsonb_agg(to_jsonb(r) order by r.id) from public.income r
                         where r.tour_id = p_tour_id), '[]'),
    'manual_actuals', coalesce((select jsonb_agg(to_jsonb(r) order by r.id)
                                  from public.manual_actuals r
                                 where r.tour_id = p_tour_id), '[]'),
    'actual_adjustments', coalesce((select jsonb_agg(to_jsonb(r) order by r.id)
                                      from public.actual_adjustments r
                                     where r.tour_id = p_tour_id), '[]'))
$$;
revoke execute on function private.budget_content(text) from public;

-- Saves a version without checking the caller (the callers below check first).
create or replace function private.save_budget_snapshot(p_tour_id text, p_change_note text,
                                                        p_is_auto boolean)
returns public.budget_snapshots
language plpgsql security definer set search_path = ''
as $$
declare
  saved public.budget_snapshots;
begin
  insert into public.budget_snapshots (tour_id, change_note, is_auto, snapshot, created_by_email,
                                       created_by, created_at, updated_at)
  values (p_tour_id, nullif(btrim(p_change_note), ''), coalesce(p_is_auto, false),
          private.budget_content(p_tour_id), private.current_email(), auth.uid()::text,
          private.now_text(), private.now_text())
  returning * into saved;
  return saved;
end
$$;
revoke execute on function private.save_budget_snapshot(text, text, boolean) from public;

create or replace function public.create_tour_budget_snapshot(p_tour_id text,
                                                              p_change_note text default null,
                                                              p_is_auto boolean default false)
returns public.budget_snapshots
language plpgsql security definer set search_path = ''
as $$
begin
  if auth.uid() is null or p_tour_id is null
     or not exists (select 1 from public.tours t where t.id = p_tour_id)
     or not private.can_write_tour(p_tour_id) then
    raise exception 'not_authorised: you may not save versions of this budget'
      using errcode = '42501';
  end if;
  return private.save_budget_snapshot(p_tour_id, p_change_note, p_is_auto);
end
$$;
revoke execute on function public.create_tour_budget_snapshot(text, text, boolean) from public;
grant execute on function public.create_tour_budget_snapshot(text, text, boolean)
  to authenticated, service_role;

-- Replaces the tour's budget rows with a version's, after saving the current state as a version.
-- Scenarios are updated in place (their funding sources hang on them); every other table is
-- emptied for the tour and refilled. Restored rows get a new updated_at so that every copy of the
-- budget pulls them again.
create or replace function public.restore_tour_budget_snapshot(p_snapshot_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v public.budget_snapshots;
  content jsonb;
  backup public.budget_snapshots;
  stamp text := private.now_text();
  tbl text;
begin
  select * into v from public.budget_snapshots s where s.id = p_snapshot_id;
  if auth.uid() is null or not found or not private.can_write_tour(v.tour_id) then
    raise exception 'not_authorised: you may not restore this budget' using errcode = '42501';
  end if;
  content := coalesce(v.snapshot, '{}');
  backup := private.save_budget_snapshot(v.tour_id, 'Pre-restore backup', true);

  -- Scenarios: keep those in the version (as they were), drop the others.
  if jsonb_typeof(content -> 'scenarios') = 'array' then
    delete from public.budgets b
     where b.tour_id = v.tour_id
       and b.id not in (select r.id from jsonb_populate_recordset(null::public.budgets,
                                                                 content -> 'scenarios') r);
    insert into public.budgets
    select (jsonb_populate_record(null::public.budgets,
                                  to_jsonb(r) || jsonb_build_object('tour_id', v.tour_id,
                                                                    'updated_at', stamp))).*
      from jsonb_populate_recordset(null::public.budgets, content -> 'scenarios') r
    on conflict (id) do update
      set name = excluded.name, description = excluded.description,
          is_default = excluded.is_default, notes = excluded.notes,
          management_commission_pct = excluded.management_commission_pct,
          contingency_type = excluded.contingency_type,
          contingency_value = excluded.contingency_value, updated_at = excluded.updated_at;
  end if;

  foreach tbl in array array['budget_items', 'salary_line_items', 'accommodation_line_items',
                             'bus_expense_items', 'income', 'manual_actuals',
                             'actual_adjustments'] loop
    execute format('delete from public.%I where tour_id = $1', tbl) using v.tour_id;
    execute format('insert into public.%1$I select (jsonb_populate_record(null::public.%1$I, '
                   'to_jsonb(r) || jsonb_build_object(''tour_id'', $1, ''updated_at'', $2))).* '
                   'from jsonb_populate_recordset(null::public.%1$I, $3) r', tbl)
      using v.tour_id, stamp, coalesce(content -> tbl, '[]');
  end loop;
  return jsonb_build_object('restored', v.id, 'backup_id', backup.id);
end
$$;
revoke execute on function public.restore_tour_budget_snapshot(text) from public;
grant execute on function public.restore_tour_budget_snapshot(text) to authenticated, service_role;

-- ─── Share links ────────────────────────────────────────────────────────────────────────────────

create table if not exists private.budget_shares (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  scenario_id text,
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
  constraint budget_shares_pkey primary key (id),
  constraint budget_shares_token_hash_key unique (token_hash),
  constraint budget_shares_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists budget_shares_tour_id_idx on private.budget_shares (tour_id);
revoke all on private.budget_shares from public, anon, authenticated;

-- The budget a share shows: one scenario's rows by the membership rule, without what its
-- options hide, with the expenses and cash tracker only when they are asked for.
create or replace function private.shared_budget_content(p_tour_id text, p_scenario_id text,
                                                         p_options jsonb)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  is_default_scenario boolean := coalesce((select b.is_default from public.budgets b
                                            where b.id = p_scenario_id), false);
  body jsonb := '{}';
  tbl text;
  rows jsonb;
  hidden text[] := array[]::text[];
begin
  if coalesce((p_options ->> 'hide_notes')::boolean, false) then
    hidden := hidden || array['notes'];
  end if;
  foreach tbl in array array['salary_line_items', 'accommodation_line_items', 'budget_items',
                             'bus_expense_items', 'income'] loop
    execute format('select coalesce(jsonb_agg(to_jsonb(r) - $3 order by r."order", r.id), ''[]'') '
                   'from (select * from public.%I where tour_id = $1 and '
                   '(scenario_id = $2 or ($4 and scenario_id is null) '
                   ' or ($2 is null and scenario_id is null))) r', tbl)
      into rows using p_tour_id, p_scenario_id, hidden, is_default_scenario
      ;
    body := body || jsonb_build_object(tbl, rows);
  end loop;
  body := body || jsonb_build_object(
    'tour', (select jsonb_build_object('name', t.name, 'artist_name', t.artist_name,
                                       'start_date', t.start_date, 'end_date', t.end_date,
                                       'budget_currency', coalesce(t.budget_currency, 'GBP'))
               from public.tours t where t.id = p_tour_id),
    'scenario', (select jsonb_build_object('id', b.id, 'name', b.name,
                                           'management_commission_pct',
                                           b.management_commission_pct,
                                           'contingency_type', b.contingency_type,
                                           'contingency_value', b.contingency_value)
                   from public.budgets b where b.id = p_scenario_id));
  if not coalesce((p_options ->> 'hide_actuals')::boolean, false) then
    body := body || jsonb_build_object(
      'budget_allocations', coalesce((select jsonb_agg(to_jsonb(a)) from public.budget_allocations a
                                       where a.tour_id = p_tour_id), '[]'),
      'manual_actuals', coalesce((select jsonb_agg(to_jsonb(m)) from public.manual_actuals m
                                   where m.tour_id = p_tour_id
                                     and (m.scenario_id = p_scenario_id
                                          or (is_default_scenario and m.scenario_id is null))),
                                 '[]'));
    if not coalesce((p_options ->> 'hide_adjustments')::boolean, false) then
      body := body || jsonb_build_object(
        'actual_adjustments', coalesce((select jsonb_agg(to_jsonb(a) - hidden - 'note'
                                                         - 'created_by')
                                          from public.actual_adjustments a
                                         where a.tour_id = p_tour_id
                                           and (a.scenario_id = p_scenario_id
                                                or (is_default_scenario
                                                    and a.scenario_id is null))), '[]'));
    end if;
  end if;
  if coalesce((p_options ->> 'include_expenses')::boolean, false) then
    body := body || jsonb_build_object(
      'expenses', coalesce((select jsonb_agg(jsonb_build_object(
                                    'id', e.id, 'expense_date', e.expense_date,
                                    'category', e.category, 'description', e.description,
                                    'amount', e.amount, 'currency', e.currency)
                                  order by e.expense_date desc)
                              from public.expenses e where e.tour_id = p_tour_id), '[]'));
  end if;
  if coalesce((p_options ->> 'include_cash_tracker')::boolean, false) then
    body := body || jsonb_build_object(
      'starting_cash', (select t.starting_cash from public.tours t where t.id = p_tour_id),
      'cash_entries', coalesce((select jsonb_agg(to_jsonb(c) - 'created_by')
                                  from public.cash_entries c where c.tour_id = p_tour_id), '[]'));
  end if;
  return body;
end
$$;
revoke execute on function private.shared_budget_content(text, text, jsonb) from public;

-- Listing, making, revoking, finding and opening a share are the share links' own, beside the
-- day sheets' (0980_share_link_helpers.sql).

-- ─── Income check and data recovery ─────────────────────────────────────────────────────────────

-- Income totals of a tour's scenario as the budget counts them, read under the caller's rights.
create or replace function private.calculate_tour_income(p_tour_id text, p_scenario_id text)
returns jsonb
language sql stable security invoker set search_path = ''
as $$
  with chosen as (
    select i.* from public.income i
     where i.tour_id = p_tour_id
       and (i.scenario_id = p_scenario_id
            or (i.scenario_id is null
                and (p_scenario_id is null
                     or exists (select 1 from public.budgets b
                                 where b.id = p_scenario_id and b.is_default)))))
  select jsonb_build_object(
    'totalGrossIncome', coalesce(sum(coalesce(amount_gbp, 0)), 0),
    'totalNetIncome', coalesce(sum(coalesce(net_income_gbp, 0)), 0),
    'totalActualReceived', coalesce(sum(coalesce(actual_received_gbp, 0)), 0),
    'debug', jsonb_build_object(
      'tourId', p_tour_id, 'scenarioId', p_scenario_id, 'incomeCount', count(*),
      'records', coalesce(jsonb_agg(jsonb_build_object(
                   'id', id, 'description', description, 'amount_gbp', amount_gbp,
                   'net_income_gbp', net_income_gbp, 'actual_received_gbp', actual_received_gbp)
                 order by date desc nulls last), '[]')))
    from chosen
$$;
revoke execute on function private.calculate_tour_income(text, text) from public;
grant execute on function private.calculate_tour_income(text, text) to authenticated;

-- A JSON backup of every budget record of a tour, for application administrators.
create or replace function private.backup_budget_data(p_tour_id text) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  backup jsonb;
begin
  if auth.uid() is null or not private.is_app_admin() then
    raise exception 'not_authorised: administrators only' using errcode = '42501';
  end if;
  if not exists (select 1 from public.tours t where t.id = p_tour_id) then
    raise exception 'tour_not_found: no such tour' using errcode = 'P0002';
  end if;
  select jsonb_build_object(
    'tour_id', p_tour_id, 'created_at', private.now_text(),
    'scenarios', coalesce((select jsonb_agg(to_jsonb(r)) from public.budgets r
                            where r.tour_id = p_tour_id), '[]'),
    'salaries', coalesce((select jsonb_agg(to_jsonb(r)) from public.salary_line_items r
                           where r.tour_id = p_tour_id), '[]'),
    'accommodations', coalesce((select jsonb_agg(to_jsonb(r)) from public.accommodation_line_items r
                                 where r.tour_id = p_tour_id), '[]'),
    'budgetLineItems', coalesce((select jsonb_agg(to_jsonb(r)) from public.budget_items r
                                  where r.tour_id = p_tour_id), '[]'),
    'busExpenses', coalesce((select jsonb_agg(to_jsonb(r)) from public.bus_expense_items r
                              where r.tour_id = p_tour_id), '[]'),
    'allocations', coalesce((select jsonb_agg(to_jsonb(r)) from public.budget_allocations r
                              where r.tour_id = p_tour_id), '[]'),
    'incomes', coalesce((select jsonb_agg(to_jsonb(r)) from public.income r
                          where r.tour_id = p_tour_id), '[]'),
    'expenses', coalesce((select jsonb_agg(to_jsonb(r)) from public.expenses r
                           where r.tour_id = p_tour_id), '[]'))
    into backup;
  return backup || jsonb_build_object('counts', jsonb_build_object(
    'scenarios', jsonb_array_length(backup -> 'scenarios'),
    'salaries', jsonb_array_length(backup -> 'salaries'),
    'accommodations', jsonb_array_length(backup -> 'accommodations'),
    'budgetLineItems', jsonb_array_length(backup -> 'budgetLineItems'),
    'busExpenses', jsonb_array_length(backup -> 'busExpenses'),
    'allocations', jsonb_array_length(backup -> 'allocations'),
    'incomes', jsonb_array_length(backup -> 'incomes'),
    'expenses', jsonb_array_length(backup -> 'expenses')));
end
$$;
revoke execute on function private.backup_budget_data(text) from public;
grant execute on function private.backup_budget_data(text) to authenticated;

-- Gives the lines of a tour that belong to no scenario to the target scenario (else the tour's
-- default one, made when missing), for application administrators.
create or replace function private.repair_legacy_budget_items(p_tour_id text,
                                                              p_target_scenario_id text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  target text := p_target_scenario_id;
  stamp text := private.now_text();
  counts jsonb := '{}';
  n integer;
  kind record;
begin
  if auth.uid() is null or not private.is_app_admin() then
    raise exception 'not_authorised: administrators only' using errcode = '42501';
  end if;
  if not exists (select 1 from public.tours t where t.id = p_tour_id) then
    raise exception 'tour_not_found: no such tour' using errcode = 'P0002';
  end if;
  if target is not null and not exists (select 1 from public.budgets b
                                         where b.id = target and b.tour_id = p_tour_id) then
    raise exception 'scenario_not_found: the scenario is not one of this tour''s'
      using errcode = 'P0002';
  end if;
  if target is null then
    select b.id into target from public.budgets b
     where b.tour_id = p_tour_id order by b.is_default desc nulls last, b.created_at limit 1;
  end if;
  if target is null then
    insert into public.budgets (tour_id, name, is_default, created_at, updated_at)
    values (p_tour_id, 'Default Budget', true, stamp, stamp) returning id into target;
  end if;
  for kind in select * from (values ('salaries', 'salary_line_items'),
                                    ('accommodations', 'accommodation_line_items'),
                                    ('budgetLineItems', 'budget_items'),
                                    ('busExpenses', 'bus_expense_items')) k(label, tbl) loop
    execute format('update public.%I set scenario_id = $1, updated_at = $2 '
                   'where tour_id = $3 and scenario_id is null', kind.tbl)
      using target, stamp, p_tour_id;
    get diagnostics n = row_count;
    counts := counts || jsonb_build_object(kind.label, n);
  end loop;
  return jsonb_build_object(
    'scenario_id', target,
    'repaired', (select sum(value::int) from jsonb_each_text(counts)),
    'details', counts);
end
$$;
revoke execute on function private.repair_legacy_budget_items(text, text) from public;
grant execute on function private.repair_legacy_budget_items(text, text) to authenticated;
