-- Budget records per persona (tour readers read, tour writers write), versions taken and restored
-- only by writers, share links kept hashed and refused once revoked or expired, and the
-- administrators' recovery procedures.
begin;
\ir lib/fixture.psql

insert into tests.personas values
  ('app_admin', '00000000-0000-0000-0000-00000000000d', 'appadmin@q.test', 'authenticated');
insert into auth.users (id, email) values ('00000000-0000-0000-0000-00000000000d', 'appadmin@q.test');
insert into public.profiles (id, email, role)
values ('00000000-0000-0000-0000-00000000000d', 'appadmin@q.test', 'admin')
on conflict (id) do update set role = 'admin';

insert into public.budgets (id, tour_id, name, is_default) values
  ('budget-a1', 'tour-a1', 'Default Budget', true), ('budget-a2', 'tour-a1', 'Acoustic', false);
insert into public.salary_line_items (id, tour_id, scenario_id, crew_name, total_cost) values
  ('salary-a1', 'tour-a1', null, 'Sam', 300), ('salary-a2', 'tour-a1', 'budget-a2', 'Lee', 100);
insert into public.income (id, tour_id, scenario_id, description, amount_gbp, net_income_gbp,
                           actual_received_gbp, notes) values
  ('income-a1', 'tour-a1', null, 'Hall - Leeds', 1000.10, 800.05, 500, 'secret note'),
  ('income-a2', 'tour-a1', 'budget-a2', 'Club - York', 50, 40, null, null);
insert into public.funding_sources (id, budget_id, tour_id, name)
values ('fund-a1', 'budget-a1', 'tour-a1', 'Arts grant');
insert into public.actual_adjustments (id, tour_id, scenario_id, line_type, line_item_id, amount, note)
values ('adj-a1', 'tour-a1', 'budget-a1', 'salary', 'salary-a1', -20, 'refund');

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- Every budget table: the tour's viewer reads and cannot write; its editor writes; a stranger
-- neither reads nor writes.
insert into cases
select p.persona, format(p.stmt, t.tbl), p.expected, p.about || ' ' || t.tbl
  from (values ('budget_items'), ('salary_line_items'), ('accommodation_line_items'),
               ('bus_expense_items'), ('budget_notes'), ('budget_allocations'),
               ('manual_actuals'), ('actual_adjustments'), ('income'),
               ('custom_budget_categories'), ('budgets')) t(tbl),
       (values ('editor', $$insert into %I (tour_id) values ('tour-a1')$$, 'ok:1', 'editor adds to'),
               ('viewer', $$insert into %I (tour_id) values ('tour-a1')$$, '42501', 'viewer cannot add to'),
               ('stranger', $$insert into %I (tour_id) values ('tour-a1')$$, '42501', 'stranger cannot add to'),
               ('viewer', $$update %I set tour_id = tour_id$$, 'ok:0', 'viewer changes nothing in'),
               ('viewer', $$delete from %I$$, 'ok:0', 'viewer deletes nothing from'),
               ('stranger', $$select 1 from %I where tour_id = 'tour-a1'$$, 'ok:0', 'stranger reads nothing of'))
       p(persona, stmt, expected, about);

insert into cases values
  ('viewer',   $$select 1 from budgets where tour_id = 'tour-a1'$$, 'ok:2', 'viewer reads the scenarios'),
  ('viewer',   $$select 1 from funding_sources$$, 'ok:1', 'viewer reads funding of the tour''s scenario'),
  ('stranger', $$select 1 from funding_sources$$, 'ok:0', 'stranger reads no funding'),
  ('viewer',   $$insert into funding_sources (budget_id, name) values ('budget-a1', 'Mine')$$, '42501', 'viewer cannot add funding'),
  ('editor',   $$insert into funding_sources (budget_id, name) values ('budget-a1', 'Label')$$, 'ok:1', 'editor adds funding'),
  -- Versions: made only by the procedure, which checks the right to change the tour.
  ('editor',   $$insert into budget_snapshots (tour_id, snapshot) values ('tour-a1', '{}')$$, '42501', 'no one writes a version row directly'),
  ('editor',   $$select public.create_tour_budget_snapshot('tour-a1', 'Mine', false)$$, 'ok:1', 'editor saves a version'),
  ('viewer',   $$select public.create_tour_budget_snapshot('tour-a1', null, true)$$, '42501', 'viewer cannot save a version'),
  ('stranger', $$select public.create_tour_budget_snapshot('tour-a1', null, true)$$, '42501', 'stranger cannot save a version'),
  ('anonymous',$$select public.create_tour_budget_snapshot('tour-a1', null, true)$$, '42501', 'anonymous callers cannot save a version'),
  ('editor',   $$select public.create_tour_budget_snapshot('no-such-tour', null, true)$$, '42501', 'a missing tour reads as not authorised'),
  -- Shares and recovery live outside the REST schema.
  ('editor',   $$select 1 from private.budget_shares$$, '42501', 'no client reads the share table'),
  ('viewer',   $$select 1 where private.list_budget_shares('tour-a1') is not null$$, '42501', 'viewer cannot list shares'),
  ('editor',   $$select 1 where private.list_budget_shares('tour-a1') is not null$$, 'ok:1', 'editor lists shares'),
  ('viewer',   $$select private.create_budget_share('tour-a1', null, '{}', 'h', null, false, null)$$, '42501', 'viewer cannot share'),
  ('editor',   $$select private.create_budget_share('tour-a1', 'budget-x', '{}', 'h', null, false, null)$$, 'P0002', 'a scenario of another tour cannot be shared'),
  ('editor',   $$select * from private.find_budget_share('h')$$, '42501', 'clients cannot look shares up by token'),
  ('editor',   $$select 1 where private.backup_budget_data('tour-a1') is not null$$, '42501', 'editor cannot take a data backup'),
  ('editor',   $$select private.repair_legacy_budget_items('tour-a1', null)$$, '42501', 'editor cannot repair'),
  ('app_admin',$$select 1 where private.backup_budget_data('tour-a1') is not null$$, 'ok:1', 'application administrator backs up'),
  ('viewer',   $$select 1 where private.calculate_tour_income('tour-a1', null) is not null$$, 'ok:1', 'viewer checks the income');

select plan((select count(*)::int from cases) + 19);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- Income totals: the default scenario includes legacy rows; another scenario only its own.
select tests.act_as('viewer');
select is((private.calculate_tour_income('tour-a1', 'budget-a1') ->> 'totalNetIncome')::numeric,
          800.05, 'default scenario counts the legacy income, to the penny');
select is((private.calculate_tour_income('tour-a1', 'budget-a2') ->> 'totalGrossIncome')::numeric,
          50::numeric, 'another scenario counts only its own income');
select tests.act_as('stranger');
select is((private.calculate_tour_income('tour-a1', 'budget-a1') ->> 'totalNetIncome')::numeric,
          0::numeric, 'a stranger''s check sees no income');

-- A version, a change, a restore: the rows come back, the change is kept as a backup version,
-- funding of a kept scenario survives.
select tests.act_as('editor');
create temp table v as select (public.create_tour_budget_snapshot('tour-a1', ' Before ', false)).*;
select is((select change_note from v), 'Before', 'the note is trimmed');
select is((select created_by_email from v), 'editor@q.test', 'the version names its author');
select is((select jsonb_array_length(snapshot -> 'salary_line_items') from v), 2,
          'the version holds every salary line of the tour');
select is((select snapshot -> 'scenario' ->> 'currency' from v), 'GBP', 'the scenario carries the currency');
update salary_line_items set total_cost = 999 where id = 'salary-a1';
delete from salary_line_items where id = 'salary-a2';
insert into budget_items (id, tour_id, description, total_cost) values ('line-new', 'tour-a1', 'Late', 5);
select tests.act_as('viewer');
select is(tests.run_as('viewer', format($$select public.restore_tour_budget_snapshot(%L)$$, (select id from v))),
          '42501', 'viewer cannot restore');
select tests.act_as('editor');
select ok(public.restore_tour_budget_snapshot((select id from v)) ? 'backup_id', 'the restore names its backup');
select set_config('role', 'none', true);
select is((select total_cost from salary_line_items where id = 'salary-a1'), 300::numeric, 'a changed line is restored');
select is((select count(*)::int from salary_line_items where id = 'salary-a2'), 1, 'a deleted line comes back');
select is((select count(*)::int from budget_items where id = 'line-new'), 0, 'a line made later is gone');
select is((select count(*)::int from funding_sources where id = 'fund-a1'), 1, 'funding of a kept scenario survives');
select is((select jsonb_array_length(snapshot -> 'budget_items') from budget_snapshots
            where change_note = 'Pre-restore backup'), 2, 'the backup holds the state before the restore');

-- Shares: a revoked or expired share is not found; the stored hash is not the token.
select tests.act_as('editor');
select private.create_budget_share('tour-a1', 'budget-a1', '{"hide_notes": true}', 'hash-live', null, false, null);
select private.create_budget_share('tour-a1', 'budget-a1', '{}', 'hash-old', null, false, now() - interval '1 second');
select set_config('role', 'none', true);
select is((select count(*)::int from private.find_budget_share('hash-live')), 1, 'a live share is found');
select is((select count(*)::int from private.find_budget_share('hash-old')), 0, 'an expired share is not');
select is(jsonb_array_length(private.open_budget_share((select id from private.find_budget_share('hash-live')))
            -> 'budget' -> 'income'), 1, 'the share shows the default scenario''s income');
select ok(not (private.open_budget_share((select id from private.find_budget_share('hash-live')))
            -> 'budget' -> 'income' -> 0 ? 'notes'), 'hidden notes are left out');
create temp table live_share as select id from private.budget_shares where token_hash = 'hash-live';
grant select on live_share to public;
select tests.act_as('editor');
select private.revoke_budget_share((select id from live_share));
select set_config('role', 'none', true);
select is((select count(*)::int from private.find_budget_share('hash-live')), 0, 'a revoked share is not found');

select * from finish();
rollback;
