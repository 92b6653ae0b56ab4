-- A record deleted on one device must not come back from another. A device whose create reached
-- the backend but whose answer was lost sends the create again later; when another device has
-- deleted the row meanwhile, that insert would bring the record back everywhere. The ids of
-- deleted records are kept, and an insert of such an id is refused with QV410, which the devices
-- read as "deleted on another device" (record ids are random, so no new record meets one).
--
-- Invariant: identity and membership tables (profiles, members, module access, organisations)
-- are left out: their rows may be made again for the same person.

create table if not exists private.deleted_record_ids (
  id text primary key,
  table_name text not null,
  deleted_at timestamptz not null default now()
);
revoke all on private.deleted_record_ids from public;

-- Runs as the definer: the deleter passed the table's delete rule, and the register is nobody's
-- to read or write directly.
create or replace function private.remember_deleted_record() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  insert into private.deleted_record_ids (id, table_name)
    values (old.id::text, tg_table_name)
    on conflict (id) do nothing;
  return old;
end
$$;
revoke execute on function private.remember_deleted_record() from public;

create or replace function private.is_deleted_record(p_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from private.deleted_record_ids d where d.id = p_id)
$$;
revoke execute on function private.is_deleted_record(text) from public;
grant execute on function private.is_deleted_record(text) to anon, authenticated, service_role;

-- Runs as the inserting role: only a request's own insert is refused. A backend function that
-- brings rows back on purpose (restoring a budget version) runs as its definer and may.
create or replace function private.refuse_deleted_record() returns trigger
language plpgsql security invoker set search_path = ''
as $$
begin
  if current_user in ('anon', 'authenticated') then
    if private.is_deleted_record(new.id::text) then
      raise exception 'record % of % was deleted', new.id, tg_table_name
        using errcode = 'QV410';
    end if;
  end if;
  return new;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array[
    'accommodation_line_items', 'accommodations', 'actual_adjustments', 'advance_contact_groups',
    'artist_vehicles', 'artists', 'budget_allocations', 'budget_items', 'budget_notes',
    'budget_snapshots', 'budget_templates', 'budgets', 'bus_expense_items',
    'custom_budget_categories', 'day_type_overrides', 'expenses', 'funding_sources',
    'global_venue_details', 'guest_list_entries', 'guest_list_limits', 'income', 'manual_actuals',
    'personal_events', 'quelvar_attachments', 'quelvar_contacts', 'quelvar_day_sheet_templates',
    'quelvar_notes', 'quelvar_schedule_items', 'quelvar_tasks', 'quelvar_travel_info',
    'quelvar_venue_details', 'rapid_budgets', 'rider_assets', 'rider_attachments',
    'rider_backline', 'rider_channels', 'rider_comments', 'rider_custom_sections',
    'rider_hospitality', 'rider_packs', 'rider_party_members', 'rider_stage_plots',
    'rider_templates', 'salary_line_items', 'task_template_items', 'task_templates', 'tasks',
    'tour_dates', 'tour_fleet', 'tours', 'travel_leg_vehicles', 'travel_plans', 'venues'
  ] loop
    if to_regclass('public.' || t) is not null then
      execute format('drop trigger if exists %I on public.%I', t || '_remember_deleted', t);
      execute format(
        'create trigger %I after delete on public.%I for each row '
        'execute function private.remember_deleted_record()', t || '_remember_deleted', t);
      execute format('drop trigger if exists %I on public.%I', t || '_refuse_deleted', t);
      execute format(
        'create trigger %I before insert on public.%I for each row '
        'execute function private.refuse_deleted_record()', t || '_refuse_deleted', t);
    end if;
  end loop;
end
$$;
