-- Artist management and tour creation: who may keep an artist's records (row rules per persona),
-- the guards on an artist's name and owner, and rename_artist with every copy of the name.
begin;
\ir lib/fixture.psql

-- An artist admin (member role 'admin') beside the fixture's owner, editor and viewer.
insert into tests.personas values
  ('artist_admin', '00000000-0000-0000-0000-00000000000c', 'admin@q.test', 'authenticated');
insert into auth.users (id, email, email_confirmed_at)
values ('00000000-0000-0000-0000-00000000000c', 'admin@q.test', now());
insert into public.artist_members (id, artist_id, user_id, role) values
  ('m-admin', 'artist-a', '00000000-0000-0000-0000-00000000000c', 'admin');

-- Records of artist A (crew by name only, as the page writes them) and one of artist B.
insert into public.crew_members (id, artist_name, crew_name, updated_at) values
  ('crew-a1', 'Band A', 'Sam', '2020-01-01T00:00:00.000Z'),
  ('crew-b1', 'Band B', 'Kim', '2020-01-01T00:00:00.000Z');
insert into public.artist_contacts (id, artist_id, role, name, sort_order) values
  ('contact-a1', 'artist-a', 'Agent', 'Ann', 0), ('contact-b1', 'artist-b', 'PR', 'Bob', 0);
insert into public.task_templates (id, artist_id, name) values
  ('tpl-a1', 'artist-a', 'Pre-show'), ('tpl-b1', 'artist-b', 'Other');
insert into public.task_template_items (id, template_id, title, days_offset, sort_order) values
  ('item-a1', 'tpl-a1', 'Send rider', -1, 0), ('item-b1', 'tpl-b1', 'Call', 0, 0);
insert into public.artist_vehicles (id, artist_id, name) values
  ('van-a1', 'artist-a', 'Splitter'), ('van-b1', 'artist-b', 'Truck');
insert into public.budgets (id, tour_id, name) values ('budget-a1', 'tour-a1', 'Default Budget');
insert into public.income (id, tour_id, description) values ('income-a1', 'tour-a1', 'Hall - Leeds');
insert into public.salary_line_items (id, tour_id, crew_name) values ('salary-a1', 'tour-a1', 'Sam');
insert into public.rider_packs (id, artist_name, title, updated_at) values
  ('rider-a1', 'Band A', 'Main rider', '2020-01-01T00:00:00.000Z');
update public.tours set updated_at = '2020-01-01T00:00:00.000Z';
update public.artist_permissions set updated_at = '2020-01-01T00:00:00.000Z';

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

-- artists: managers and editors keep the row (bank and invoicing details too); viewers and
-- strangers do not; only the owner deletes it.
insert into cases values
  ('artist_admin', $$update artists set bank_iban = 'GB00', payment_terms_days = 30, billing_currency = 'EUR' where id = 'artist-a'$$, 'ok:1', 'artist admin saves bank and invoicing details'),
  ('owner',        $$update artists set bank_sort_code = '00-00-00', invoice_email = 'a@b.test' where id = 'artist-a'$$, 'ok:1', 'owner saves bank and invoicing details'),
  ('editor',       $$update artists set vat_number = 'GB1' where id = 'artist-a'$$, 'ok:1', 'editor saves invoicing details'),
  ('viewer',       $$update artists set bank_iban = 'X' where id = 'artist-a'$$, 'ok:0', 'viewer cannot change bank details'),
  ('stranger',     $$select bank_iban from artists where id = 'artist-a'$$, 'ok:0', 'stranger reads no bank details'),
  ('artist_admin', $$select bank_iban from artists where id = 'artist-a'$$, 'ok:1', 'artist admin reads bank details'),
  ('artist_admin', $$delete from artists where id = 'artist-a'$$, 'ok:0', 'artist admin cannot delete the artist'),
  ('artist_admin', $$update artists set name = 'Band Q' where id = 'artist-a'$$, 'ok:1', 'artist admin may change the name'),
  ('editor',       $$update artists set name = 'Band Q' where id = 'artist-a'$$, '42501', 'editor cannot change the name the artist''s records hang on'),
  ('editor',       $$update artists set owner_email = 'editor@q.test' where id = 'artist-a'$$, '42501', 'editor cannot make themselves the owner'),
  ('artist_admin', $$update artists set owner_email = 'admin@q.test' where id = 'artist-a'$$, '42501', 'artist admin cannot take ownership'),
  ('owner',        $$update artists set owner_email = 'OWNER@q.test ' where id = 'artist-a'$$, 'ok:1', 'rewriting the owner in another letter case is no change'),
  ('owner',        $$update artists set owner_email = 'admin@q.test' where id = 'artist-a'$$, 'ok:1', 'owner hands the artist over'),
  ('super_role',   $$update artists set owner_email = 'viewer@q.test' where id = 'artist-a'$$, 'ok:1', 'super administrator reassigns the owner'),
  ('stranger',     $$insert into artists (name, owner_email) values ('Mine', 'Stranger@q.test') returning id$$, 'ok:1', 'a new artist is read back by its owner in the same statement'),
  ('stranger',     $$insert into artists (name) values ('Mine') returning owner_email$$, 'ok:1', 'an artist made without owner is read back by its creator');

-- crew_members (by artist name), artist_contacts, task templates and their items, vehicles.
insert into cases values
  ('artist_admin', $$insert into crew_members (artist_name, crew_name, show_day_rate) values ('Band A', 'Lee', 0)$$, 'ok:1', 'artist admin adds crew'),
  ('editor',       $$insert into crew_members (artist_name, crew_name) values ('Band A', 'Lee')$$, 'ok:1', 'editor adds crew'),
  ('viewer',       $$insert into crew_members (artist_name, crew_name) values ('Band A', 'Lee')$$, '42501', 'viewer cannot add crew'),
  ('owner',        $$insert into crew_members (artist_name, crew_name) values ('Band B', 'Lee')$$, '42501', 'owner cannot add crew to another artist'),
  ('viewer',       $$select 1 from crew_members$$, 'ok:1', 'viewer reads exactly the artist''s crew'),
  ('stranger',     $$select 1 from crew_members$$, 'ok:0', 'stranger reads no crew'),
  ('artist_admin', $$update crew_members set per_diem_rate = 30$$, 'ok:1', 'artist admin changes only own crew'),
  ('viewer',       $$update crew_members set per_diem_rate = 30$$, 'ok:0', 'viewer changes no crew'),
  ('owner',        $$delete from crew_members$$, 'ok:1', 'owner deletes only own crew'),
  ('artist_admin', $$insert into artist_contacts (artist_id, role, name, sort_order) values ('artist-a', 'Label', 'Liz', 1)$$, 'ok:1', 'artist admin adds a contact'),
  ('viewer',       $$insert into artist_contacts (artist_id, role, name) values ('artist-a', 'Label', 'Liz')$$, '42501', 'viewer cannot add a contact'),
  ('viewer',       $$select 1 from artist_contacts$$, 'ok:1', 'viewer reads the artist''s contacts'),
  ('stranger',     $$select 1 from artist_contacts$$, 'ok:0', 'stranger reads no contact'),
  ('owner',        $$delete from artist_contacts$$, 'ok:1', 'owner deletes only own contacts'),
  ('artist_admin', $$insert into task_templates (artist_id, name, is_active, applies_to_day_types) values ('artist-a', 'Load-out', true, '["show_day"]')$$, 'ok:1', 'artist admin adds a task template'),
  ('editor',       $$update task_templates set name = 'Renamed'$$, 'ok:1', 'editor renames only own templates'),
  ('viewer',       $$delete from task_templates$$, 'ok:0', 'viewer deletes no template'),
  ('artist_admin', $$insert into task_template_items (template_id, title, days_offset, sort_order) values ('tpl-a1', 'Advance', -7, 1)$$, 'ok:1', 'artist admin adds a template item'),
  ('artist_admin', $$insert into task_template_items (template_id, title) values ('tpl-b1', 'Sneak')$$, '42501', 'an item follows its template''s artist'),
  ('viewer',       $$select 1 from task_template_items$$, 'ok:1', 'viewer reads the artist''s template items'),
  ('stranger',     $$select 1 from task_template_items$$, 'ok:0', 'stranger reads no template item'),
  ('owner',        $$delete from task_template_items$$, 'ok:1', 'owner deletes only own template items'),
  ('artist_admin', $$insert into artist_vehicles (artist_id, name, vehicle_type, is_archived) values ('artist-a', 'Car', 'car', false)$$, 'ok:1', 'artist admin adds a vehicle'),
  ('editor',       $$update artist_vehicles set is_archived = true$$, 'ok:1', 'editor archives only own vehicles'),
  ('viewer',       $$update artist_vehicles set is_archived = true$$, 'ok:0', 'viewer archives no vehicle'),
  ('stranger',     $$select 1 from artist_vehicles$$, 'ok:0', 'stranger reads no vehicle');

-- tours of the artist and their days and budget records.
insert into cases values
  ('artist_admin', $$insert into tours (name, artist_id, artist_name, status) values ('New', 'artist-a', 'Band A', 'planning')$$, 'ok:1', 'artist admin creates a tour as the artist''s tours page does'),
  ('owner',        $$insert into tours (name, artist_id, artist_name) values ('New', 'artist-a', 'Band A') returning id$$, 'ok:1', 'a new tour is read back in the same statement'),
  ('viewer',       $$select 1 from tours where artist_id = 'artist-a'$$, 'ok:1', 'the extra read rule opens no more tours than before'),
  ('stranger',     $$select 1 from tours where artist_id is not null$$, 'ok:0', 'the extra read rule opens no tour to strangers'),
  ('artist_admin', $$insert into tours (name, artist_id, artist_name) values ('New', 'artist-b', 'Band B')$$, '42501', 'artist admin cannot create tours of another artist'),
  ('viewer',       $$insert into tours (name, artist_id, artist_name) values ('New', 'artist-a', 'Band A')$$, '42501', 'viewer cannot create tours'),
  ('artist_admin', $$delete from tours where id = 'tour-a1'$$, 'ok:1', 'artist admin deletes a tour'),
  ('artist_admin', $$insert into tour_dates (tour_id, date, name, city, day_type) values ('tour-a1', '2025-03-02', 'TBC', 'TBC', 'travel_day')$$, 'ok:1', 'artist admin adds tour days'),
  ('artist_admin', $$insert into budgets (tour_id, name, is_default) values ('tour-a1', 'Default Budget', true)$$, 'ok:1', 'artist admin adds a scenario'),
  ('editor',       $$insert into income (tour_id, description, amount) values ('tour-a2', 'Hall - York', 100)$$, 'ok:1', 'editor adds income to a tour named by artist name'),
  ('editor',       $$insert into salary_line_items (tour_id, crew_name, total_cost) values ('tour-a1', 'Lee', 10)$$, 'ok:1', 'editor adds a salary line'),
  ('artist_admin', $$update budget_items set total_cost = 5$$, 'ok:1', 'artist admin changes only own budget lines'),
  ('viewer',       $$insert into budgets (tour_id, name) values ('tour-a1', 'Mine')$$, '42501', 'viewer cannot add a scenario'),
  ('viewer',       $$insert into income (tour_id, description) values ('tour-a1', 'Mine')$$, '42501', 'viewer cannot add income'),
  ('viewer',       $$select 1 from budgets union all select 1 from income union all select 1 from salary_line_items$$, 'ok:3', 'viewer reads the tour''s scenario, income and salaries'),
  ('stranger',     $$select 1 from budgets union all select 1 from income union all select 1 from salary_line_items$$, 'ok:0', 'stranger reads no budget record'),
  ('viewer',       $$update income set amount = 1$$, 'ok:0', 'viewer changes no income'),
  ('stranger',     $$delete from salary_line_items$$, 'ok:0', 'stranger deletes no salary line');

-- rename_artist: who may call it and how refusals read (SQLSTATE).
insert into cases values
  ('editor',       $$select public.rename_artist('artist-a', 'Band Q')$$, '42501', 'editor may not rename'),
  ('viewer',       $$select public.rename_artist('artist-a', 'Band Q')$$, '42501', 'viewer may not rename'),
  ('stranger',     $$select public.rename_artist('no-such-artist', 'Band Q')$$, '42501', 'a missing artist reads as not authorised'),
  ('anonymous',    $$select public.rename_artist('artist-a', 'Band Q')$$, '42501', 'anonymous callers cannot call it'),
  ('owner',        $$select public.rename_artist('artist-a', 'band b')$$, '23505', 'a name taken in another letter case is refused'),
  ('owner',        $$select public.rename_artist('artist-a', '   ')$$, 'P0001', 'a blank name is refused'),
  ('artist_admin', $$select public.rename_artist('artist-a', 'BAND A')$$, 'ok:1', 'an artist may change the case of its own name'),
  ('super_role',   $$select public.rename_artist('artist-b', 'Band C')$$, 'ok:1', 'super administrator renames any artist');

create temp table messages (persona text, stmt text, pattern text, about text);
grant select on messages to public;
insert into messages values
  ('editor',   $$select public.rename_artist('artist-a', 'Band Q')$$, '^not_authorised', 'editor refusal says not_authorised'),
  ('owner',    $$select public.rename_artist('artist-a', ' BAND b ')$$, '^name_taken', 'taken name says name_taken'),
  ('owner',    $$select public.rename_artist('artist-a', '')$$, '^name_required', 'empty name says name_required'),
  ('owner',    $$select public.rename_artist('artist-a', null)$$, '^name_required', 'missing name says name_required');

select plan((select count(*)::int from cases) + (select count(*)::int from messages) + 12);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;
select matches(tests.error_as(persona, stmt), pattern, persona || ': ' || about) from messages;

-- A rename by the owner carries every copy of the name along and stamps the changed rows.
select tests.act_as('owner');
select is((public.rename_artist('artist-a', '  The Band  ')) ->> 'name', 'The Band',
          'rename answers the renamed row with the trimmed name');
select set_config('role', 'none', true);

select is((select name from artists where id = 'artist-a'), 'The Band', 'the artist is renamed');
select is((select count(*)::int from tours where artist_name = 'The Band'), 2,
          'tours named by id and by the old name follow the artist');
select is((select artist_name from tours where id = 'tour-b1'), 'Band B',
          'another artist''s tour keeps its name');
select is((select artist_name from crew_members where id = 'crew-a1'), 'The Band', 'crew follows');
select is((select artist_name from crew_members where id = 'crew-b1'), 'Band B',
          'another artist''s crew keeps its name');
select is((select artist_name from rider_packs where id = 'rider-a1'), 'The Band',
          'rider packs named by the old name follow');
select is((select artist_name from artist_permissions where id = 'p-holder'), 'The Band',
          'permissions held by name follow');
select ok((select bool_and(updated_at > '2020-01-01T00:00:00.000Z'
                           and updated_at ~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$')
             from (select updated_at from tours where artist_name = 'The Band'
                   union all select updated_at from crew_members where id = 'crew-a1'
                   union all select updated_at from rider_packs where id = 'rider-a1'
                   union all select updated_at from artist_permissions where id = 'p-holder') u),
          'every renamed row gets a new updated_at in the table''s own format');
select is((select updated_at from crew_members where id = 'crew-b1'), '2020-01-01T00:00:00.000Z',
          'untouched rows keep their updated_at');
-- Access that hangs on the name still works after the rename.
select is(tests.run_as('viewer', $$select 1 from crew_members$$), 'ok:1',
          'the artist''s members still reach the crew named by the new name');
select is(tests.run_as('holder', $$select 1 from tours$$), 'ok:2',
          'a permission held by name still opens the artist''s tours');

select * from finish();
rollback;
