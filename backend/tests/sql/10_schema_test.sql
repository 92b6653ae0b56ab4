-- Schema conventions every client relies on: row security on every exposed table, the shape of
-- each entity table, timestamps stored exactly as sent, and the constraint errors the sync engine
-- sorts its failures by.
begin;
\ir lib/fixture.psql
select plan(17);

-- Every public table has RLS on and at least one policy; the outbox is the one table with none,
-- so that only the privileged login and service_role see it.
select is_empty($$
  select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'public' and c.relkind = 'r' and not c.relrowsecurity$$,
  'every public table has row-level security enabled');
select is_empty($$
  select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'public' and c.relkind = 'r' and c.relname <> 'email_outbox'
     and not exists (select 1 from pg_policies p
                      where p.schemaname = 'public' and p.tablename = c.relname)$$,
  'every public table but the outbox has at least one policy');
select policies_are('public', 'email_outbox', array[]::name[], 'the outbox has no policy');
select is(tests.run_as('super_role', 'select 1 from email_outbox'), '42501',
          'request users cannot read the outbox at all');

-- Entity tables: text id primary key, text timestamps, created_by.
select is_empty($$
  select t.table_name from information_schema.tables t
   where t.table_schema = 'public' and t.table_type = 'BASE TABLE'
     and t.table_name <> 'email_outbox'
     and (select count(*) from information_schema.columns c
           where c.table_schema = 'public' and c.table_name = t.table_name
             and (c.column_name, c.data_type) in (('id', 'text'), ('created_at', 'text'),
                                                 ('updated_at', 'text'), ('created_by', 'text'))) <> 4$$,
  'every entity table has text id, created_at, updated_at and created_by');
select is_empty($$
  select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'public' and c.relkind = 'r'
     and not exists (select 1 from pg_constraint k
                      where k.conrelid = c.oid and k.contype = 'p'
                        and k.conkey = array[(select attnum from pg_attribute
                                               where attrelid = c.oid and attname = 'id')])$$,
  'every table is keyed by id');
select has_column('public', 'tour_dates', c, 'tour_dates keeps legacy column ' || c)
  from unnest(array['venue_name', 'venue_city', 'venue_country']) as c;

-- Timestamps are stored byte for byte as the client sent them, on insert and on update; the
-- default applies only when none is sent, in the format the pull filter compares as text.
select tests.act_as('editor');
insert into tour_dates (id, tour_id, created_at, updated_at)
values ('date-ts', 'tour-a1', '2024-02-29T23:59:59.123456+00:00', '2024-02-29T23:59:59.1Z');
update tour_dates set city = 'York', updated_at = '2030-01-01T00:00:00.000Z' where id = 'date-a1';
insert into budget_items (id, tour_id) values ('line-default', 'tour-a1');
select set_config('role', 'none', true);
select results_eq($$select created_at, updated_at from tour_dates where id = 'date-ts'$$,
                  $$values ('2024-02-29T23:59:59.123456+00:00', '2024-02-29T23:59:59.1Z')$$,
                  'created_at and updated_at sent on insert are stored unchanged');
select is((select updated_at from tour_dates where id = 'date-a1'), '2030-01-01T00:00:00.000Z',
          'updated_at sent on update is stored unchanged');
select matches((select updated_at from budget_items where id = 'line-default'),
               '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$',
               'updated_at defaults to an ISO-8601 UTC string when none is sent');

-- A new account gets its profile from the account row.
select results_eq($$select email, full_name, role from profiles
                    where id = '00000000-0000-0000-0000-000000000001'$$,
                  $$values ('owner@q.test', 'Owner', 'user')$$,
                  'a new account gets a profile with its e-mail, full name and role user');

-- Constraint errors by SQLSTATE, as the sync engine classifies them.
select throws_ok($$insert into artists (name) values ('Band A')$$, '23505', null,
                 'a second artist with the same name is a duplicate key');
select throws_ok($$insert into tour_members (tour_id, user_id) values ('tour-b1', '00000000-0000-0000-0000-000000000008')$$,
                 '23505', null, 'a user is on a tour at most once');
select throws_ok($$insert into tour_dates (tour_id) values ('no-such-tour')$$, '23503', null,
                 'a tour date of a missing tour is a foreign-key violation');
select throws_ok($$insert into quelvar_schedule_items (venue_id, title) values ('no-such-date', 'x')$$,
                 '23503', null, 'a venue-day record of a missing date is a foreign-key violation');

select * from finish();
rollback;
