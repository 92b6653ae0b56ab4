-- Deleting a tour (from the bin, by hand or by its 14-day purge) removes every record that hangs
-- on it, in the same transaction as the delete itself. Tables with a foreign key to tours already
-- cascade; the tables below carry `tour_id` as plain text (rows may be written before their tour
-- syncs), so a trigger removes them instead.
--
-- Invariant: the list is fixed here; no caller's text names a table.

-- ─── Helpers ────────────────────────────────────────────────────────────────────────────────────

-- The records of a deleted tour in the tables without a foreign key to tours. It runs as the
-- definer because the deleter already passed the tours delete rule: rows the deleter cannot read
-- (another member's tasks, say) must not outlive the tour they belong to.
create or replace function private.purge_tour_records() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  t text;
begin
  foreach t in array array[
    'funding_sources', 'rapid_budgets', 'tasks', 'day_type_overrides', 'quelvar_schedule_items',
    'quelvar_contacts', 'quelvar_tasks', 'quelvar_attachments', 'quelvar_notes',
    'quelvar_venue_details', 'quelvar_travel_info', 'accommodations', 'guest_list_entries',
    'guest_list_limits', 'travel_leg_vehicles', 'advance_form_templates', 'advance_responses',
    'advance_allocations', 'advance_email_threads', 'advance_quelvar_mappings', 'rider_packs',
    'merch_stock', 'merch_sales_uploads', 'merch_sales'
  ] loop
    if to_regclass('public.' || t) is not null then
      execute format('delete from public.%I where tour_id::text = $1', t) using old.id::text;
    end if;
  end loop;
  return old;
end
$$;
revoke execute on function private.purge_tour_records() from public;

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────────

drop trigger if exists tours_purge_records on public.tours;
create trigger tours_purge_records after delete on public.tours
  for each row execute function private.purge_tour_records();
