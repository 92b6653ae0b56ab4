-- A version's content through one helper and one list of the tables it holds, instead of one
-- hand-written query per table. The list is the restore's, in its order.

-- The tour-owned tables a version holds besides the scenarios, in restore order.
create or replace function private.budget_snapshot_tables() returns text[]
language sql immutable set search_path = ''
as $$
  select array['budget_items', 'salary_line_items', 'accommodation_line_items',
               'bus_expense_items', 'income', 'manual_actuals', 'actual_adjustments']
$$;
revoke execute on function private.budget_snapshot_tables() from public;

-- Every row of one tour in one of those tables (or the scenarios), as a JSON list by id.
create or replace function private.tour_rows_json(p_table text, p_tour_id text) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  rows jsonb;
begin
  if p_table <> 'budgets' and not (p_table = any (private.budget_snapshot_tables())) then
    raise exception 'not a budget table: %', p_table;
  end if;
  execute format('select coalesce(jsonb_agg(to_jsonb(r) order by r.id), ''[]'') '
                 'from public.%I r where r.tour_id = $1', p_table)
    into rows using p_tour_id;
  return rows;
end
$$;
revoke execute on function private.tour_rows_json(text, text) from public;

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
    'scenarios', private.tour_rows_json('budgets', p_tour_id))
    || (select jsonb_object_agg(tbl, private.tour_rows_json(tbl, p_tour_id))
          from unnest(private.budget_snapshot_tables()) tbl)
$$;
revoke execute on function private.budget_content(text) from public;
