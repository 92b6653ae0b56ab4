-- Deleting a tour takes every record that hangs on it along, in the deleting statement's own
-- transaction, whoever wrote those records; another tour's records stay.
begin;
\ir lib/fixture.psql

insert into public.tour_dates (id, tour_id, date, name) values
  ('day-a1', 'tour-a1', '2026-06-01', 'Hall'), ('day-b1', 'tour-b1', '2026-06-01', 'Club');
insert into public.tasks (id, title, tour_id, created_by) values
  ('task-a1', 'Book van', 'tour-a1', '00000000-0000-0000-0000-000000000004'),
  ('task-b1', 'Call', 'tour-b1', '00000000-0000-0000-0000-000000000004');
insert into public.quelvar_notes (id, tour_id, content) values
  ('note-a1', 'tour-a1', 'Load in 14:00'), ('note-b1', 'tour-b1', 'Keep');
insert into public.income (id, tour_id, description) values ('income-a1', 'tour-a1', 'Hall');
insert into public.travel_plans (id, tour_id, crew_name) values ('plan-a1', 'tour-a1', 'Sam');

select plan(6);


select is(tests.run_as('stranger', $$delete from tours where id = 'tour-b1'$$), 'ok:0',
          'a stranger deletes no tour and so purges nothing');
select tests.act_as('owner');
delete from tours where id = 'tour-a1';
select set_config('role', 'none', true);
select is((select count(*)::int from tours where id = 'tour-a1'), 0,
          'the artist''s owner deletes the tour');
select is((select count(*)::int from tasks where tour_id = 'tour-a1'), 0,
          'a task another user wrote goes with the tour');
select is((select count(*)::int from quelvar_notes where tour_id = 'tour-a1'), 0,
          'venue-day notes go with the tour');
select is((select count(*)::int from tour_dates where tour_id = 'tour-a1')
          + (select count(*)::int from income where tour_id = 'tour-a1')
          + (select count(*)::int from travel_plans where tour_id = 'tour-a1'), 0,
          'dates, income and travel plans go with the tour');
select is((select count(*)::int from tasks where id = 'task-b1')
          + (select count(*)::int from quelvar_notes where id = 'note-b1')
          + (select count(*)::int from tour_dates where id = 'day-b1'), 3,
          'another tour''s records stay');

select * from finish();
rollback;
