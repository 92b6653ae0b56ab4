-- A device's first pull of a table asks for its rows in id order with no filter of its own, and
-- the reading rules made it read every team's rows to keep the caller's. They now take their
-- keyed form (lib/keyed_reads.sql), which an index answers from the caller's own sets; who may
-- read what is unchanged. A rule is converted only while it still reads as scope_table wrote it,
-- so one changed since by hand is never replaced unseen.
\ir lib/keyed_reads.sql

-- A policy's rule, deparsed the way the catalogue holds it.
create function pg_temp.policy_rule(tbl text, policy text) returns text
language sql stable as $$
  select pg_get_expr(p.polqual, p.polrelid) from pg_policy p
   where p.polrelid = format('public.%I', tbl)::regclass and p.polname = policy
$$;

do $$
declare
  r record;
  args text[];
  was text;
  keyed text;
  wrote text;
begin
  for r in select * from (values
    ('accommodation_line_items', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('accommodations', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('actual_adjustments', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('advance_allocations', '{advance_request_id}'::text[], 'can_read_advance_request', 'Tour readers'),
    ('advance_bookings', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('advance_contact_groups', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('advance_email_messages', '{thread_id}'::text[], 'can_read_email_thread', 'Tour readers'),
    ('advance_email_threads', '{advance_request_id}'::text[], 'can_read_advance_request', 'Tour readers'),
    ('advance_messages', '{advance_request_id}'::text[], 'can_read_advance_request', 'Tour readers'),
    ('advance_quelvar_mappings', '{advance_request_id}'::text[], 'can_read_advance_request', 'Tour readers'),
    ('advance_requests', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('advance_responses', '{advance_request_id}'::text[], 'can_read_advance_request', 'Tour readers'),
    ('artist_contacts', '{artist_id}'::text[], 'can_read_artist', 'Artist readers'),
    ('artist_vehicles', '{artist_id}'::text[], 'can_read_artist', 'Artist readers'),
    ('budget_allocations', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('budget_items', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('budget_notes', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('budget_snapshots', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('budgets', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('bus_expense_items', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('cash_entries', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('comments', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('custom_budget_categories', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('day_type_overrides', '{artist_id}'::text[], 'can_read_artist', 'Artist readers'),
    ('expenses', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('guest_list_entries', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('guest_list_limits', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('income', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('manual_actuals', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('merch_cash_receipts', '{tour_date_id}'::text[], 'can_read_tour_date', 'Tour readers'),
    ('merch_concessions', '{tour_date_id}'::text[], 'can_read_tour_date', 'Tour readers'),
    ('merch_items', '{tour_id,artist_id}'::text[], 'can_read_tour_or_artist', 'Tour readers'),
    ('merch_prices', '{item_id}'::text[], 'can_read_merch_item', 'Tour readers'),
    ('merch_sales_uploads', '{tour_date_id}'::text[], 'can_read_tour_date', 'Tour readers'),
    ('merch_sales', '{tour_date_id}'::text[], 'can_read_tour_date', 'Tour readers'),
    ('merch_seller_fees', '{tour_date_id}'::text[], 'can_read_tour_date', 'Tour readers'),
    ('merch_stock_movements', '{item_id}'::text[], 'can_read_merch_item', 'Tour readers'),
    ('merch_stock', '{item_id}'::text[], 'can_read_merch_item', 'Tour readers'),
    ('quelvar_attachments', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_contacts', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_day_sheet_templates', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('quelvar_notes', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_schedule_items', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_tasks', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_travel_info', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('quelvar_venue_details', '{venue_id,tour_id}'::text[], 'can_read_day', 'Tour readers'),
    ('rider_assets', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_attachments', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_backline', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_channels', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_comments', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_custom_sections', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_hospitality', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_party_members', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('rider_stage_plots', '{rider_pack_id}'::text[], 'can_read_rider_section', 'Rider readers'),
    ('salary_line_items', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('task_template_items', '{template_id}'::text[], 'can_read_task_template', 'Artist readers'),
    ('task_templates', '{artist_id}'::text[], 'can_read_artist', 'Artist readers'),
    ('tour_dates', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('tour_fleet', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('tour_module_links', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('travel_leg_vehicles', '{travel_info_id}'::text[], 'can_read_travel_leg', 'Tour readers'),
    ('travel_plans', '{tour_id}'::text[], 'can_read_tour', 'Tour readers'),
    ('user_module_access', '{artist_member_id}'::text[], 'can_read_member_modules', 'Artist readers')
  ) as t(tbl, links, read_check, readers) loop
    select array_agg(format('%I', l) order by n) into args
      from unnest(r.links) with ordinality as u(l, n);
    -- The rule as scope_table wrote it before, and in its keyed form (which a database made
    -- since has already).
    execute format('create policy keyed_reads_was on public.%I for select to authenticated '
                   'using (%s)', r.tbl, private.policy_expression(r.read_check, args));
    was := pg_temp.policy_rule(r.tbl, 'keyed_reads_was');
    call private.key_read_policy(r.tbl, args, r.read_check, 'keyed_reads_was');
    keyed := pg_temp.policy_rule(r.tbl, 'keyed_reads_was');
    execute format('drop policy keyed_reads_was on public.%I', r.tbl);
    wrote := pg_temp.policy_rule(r.tbl, r.readers || ' can read ' || r.tbl);
    if wrote is distinct from was and wrote is distinct from keyed then
      raise exception 'the reading rule of % is not the one scope_table wrote: %', r.tbl, wrote;
    end if;
    call private.key_read_policy(r.tbl, args, r.read_check, r.readers || ' can read ' || r.tbl);
  end loop;
end
$$;

-- Tours: the tour's readers, or (for a tour being created) its artist's, were two rules, whose OR
-- no index answers; one keyed rule now admits both.
do $$
begin
  if pg_temp.policy_rule('tours', 'Artist readers can read the artist''s tours') is not null then
    if pg_temp.policy_rule('tours', 'Tour readers can read tours')
         is distinct from '(( SELECT private.is_app_admin() AS is_app_admin) OR (id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids)))'
       or pg_temp.policy_rule('tours', 'Artist readers can read the artist''s tours')
         is distinct from '(artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))' then
      raise exception 'the reading rules of tours are not the ones 0002 and 0110 wrote';
    end if;
    create index if not exists tours_read_keys_idx on public.tours
      using gin (private.row_keys_any(id, artist_id) private.row_keys_ops) with (fastupdate = off);
    alter policy "Tour readers can read tours" on public.tours
      using (private.row_keys_any(id, artist_id) operator(private.&&)
             (select private.scope_keys('readable_tour_ids', 'readable_artist_ids')));
    drop policy "Artist readers can read the artist's tours" on public.tours;
  end if;
end
$$;
