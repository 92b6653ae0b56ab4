-- A budget share link answers anyone who holds its token, so it carries only what the share page
-- shows or needs for its figures: per row an allow-list of fields, payer splits cut to payer and
-- amount (no funding source, no person who paid up front), actual records cut to line, kind and
-- amount and only for lines the share shows, cash entries without their funding source. Locked
-- shares keep the content stored when they were made; it is cut the same way when it is read.

-- The fields of a row named in p_keep.
create or replace function private.shared_budget_fields(p_row jsonb, p_keep text[])
returns jsonb
language sql immutable set search_path = ''
as $$
  select coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb)
    from jsonb_each(case when jsonb_typeof(p_row) = 'object' then p_row else '{}'::jsonb end) e
   where e.key = any (p_keep)
$$;
revoke execute on function private.shared_budget_fields(jsonb, text[]) from public;

-- A line's payer split as payer and amount per entry (the budget summary's profit needs no
-- more); null when the stored split is not a list (also when it is a list written as text that
-- does not parse).
create or replace function private.shared_payer_split(p_split jsonb) returns jsonb
language plpgsql immutable set search_path = ''
as $$
declare
  list jsonb := p_split;
begin
  if jsonb_typeof(list) = 'string' then
    begin
      list := (list #>> '{}')::jsonb;
    exception when others then
      return null;
    end;
  end if;
  if jsonb_typeof(list) is distinct from 'array' then
    return null;
  end if;
  return (select jsonb_agg(jsonb_build_object('payer', e -> 'payer', 'amount', e -> 'amount'))
            from jsonb_array_elements(list) e
           where jsonb_typeof(e) = 'object');
end
$$;
revoke execute on function private.shared_payer_split(jsonb) from public;

-- A share's content cut down to what the page shows.
create or replace function private.shared_budget_cut(p_body jsonb) returns jsonb
language plpgsql immutable set search_path = ''
as $$
declare
  line_fields constant jsonb := jsonb_build_object(
    'salary_line_items', array['id', 'total_cost', 'crew_name', 'role'],
    'accommodation_line_items', array['id', 'total_cost', 'date', 'location', 'hotel_name',
                                      'bulk_group_id', 'is_consolidated', 'vat_amount'],
    'budget_items', array['id', 'total_cost', 'category', 'description', 'notes'],
    'bus_expense_items', array['id', 'total_cost', 'expense_type', 'custom_expense_type',
                               'notes']);
  income_fields constant text[] := array[
    'id', 'description', 'date', 'amount', 'amount_gbp', 'net_income_gbp',
    'guaranteed_amount_gbp', 'potential_amount_gbp', 'guaranteed_net_gbp', 'potential_net_gbp',
    'withholding_tax_amount_gbp', 'actual_received_gbp', 'actual_agent_commission_gbp',
    'actual_wht_gbp'];
  body jsonb;
  tbl text;
  keep text[];
  line_ids text[] := array[]::text[];
begin
  if p_body is null or jsonb_typeof(p_body) <> 'object' then
    return p_body;
  end if;
  body := p_body;
  for tbl in select jsonb_object_keys(line_fields) loop
    if body ? tbl then
      keep := array(select jsonb_array_elements_text(line_fields -> tbl));
      body := jsonb_set(body, array[tbl], coalesce((
        select jsonb_agg(private.shared_budget_fields(r, keep)
                         || case when r ? 'payer_allocations'
                                 then jsonb_build_object('payer_allocations',
                                        private.shared_payer_split(r -> 'payer_allocations'))
                                 else '{}'::jsonb end
                         order by n)
          from jsonb_array_elements(body -> tbl) with ordinality a(r, n)), '[]'));
      line_ids := line_ids || array(select x ->> 'id' from jsonb_array_elements(body -> tbl) x);
    end if;
  end loop;
  if body ? 'income' then
    body := jsonb_set(body, '{income}', coalesce((
      select jsonb_agg(private.shared_budget_fields(r, income_fields) order by n)
        from jsonb_array_elements(body -> 'income') with ordinality a(r, n)), '[]'));
  end if;
  if body ? 'budget_allocations' then
    body := jsonb_set(body, '{budget_allocations}', coalesce((
      select jsonb_agg(private.shared_budget_fields(r, array['budget_line_type', 'budget_line_id',
                                                             'allocated_amount']) order by n)
        from jsonb_array_elements(body -> 'budget_allocations') with ordinality a(r, n)
       where r ->> 'budget_line_id' = any (line_ids)), '[]'));
  end if;
  foreach tbl in array array['manual_actuals', 'actual_adjustments'] loop
    if body ? tbl then
      body := jsonb_set(body, array[tbl], coalesce((
        select jsonb_agg(private.shared_budget_fields(r, array['line_type', 'line_item_id',
                                                               'amount']) order by n)
          from jsonb_array_elements(body -> tbl) with ordinality a(r, n)
         where r ->> 'line_item_id' = any (line_ids)), '[]'));
    end if;
  end loop;
  if body ? 'cash_entries' then
    body := jsonb_set(body, '{cash_entries}', coalesce((
      select jsonb_agg(private.shared_budget_fields(r, array['id', 'date', 'description',
                                                             'amount', 'currency']) order by n)
        from jsonb_array_elements(body -> 'cash_entries') with ordinality a(r, n)), '[]'));
  end if;
  return body;
end
$$;
revoke execute on function private.shared_budget_cut(jsonb) from public;

-- Counts one view of a share and answers what it shows.
create or replace function private.open_budget_share(p_share_id text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s private.budget_shares;
begin
  update private.budget_shares b set view_count = b.view_count + 1, last_viewed_at = now()
   where b.id = p_share_id and b.revoked_at is null
     and (b.expires_at is null or b.expires_at > now())
  returning * into s;
  if not found then
    return null;
  end if;
  return jsonb_build_object(
    'options', s.share_options, 'is_locked', s.is_locked,
    'budget', private.shared_budget_cut(
                case when s.is_locked then s.locked_content
                     else private.shared_budget_content(s.tour_id, s.scenario_id, s.share_options)
                end));
end
$$;
revoke execute on function private.open_budget_share(text) from public;
