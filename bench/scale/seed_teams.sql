-- Teams numbered :from to :to of one shape (see teams_bench.sh): an artist with its owner, three
-- members and a permission row, a team of three, one tour of 30 dates assigned to two crew
-- addresses, its budget of 60 lines, 40 expenses, each day's schedule (4), guests (2), contact
-- and note, a rider of 24 channels, 4 merchandise items sold twice a day, an advance request a
-- day, two invitations, 10 tasks, 8 crew, 3 funding sources, a rapid budget, two advance forms
-- and a budget and a rider template. About 550 rows a team. Ids start with "sc-" so that the
-- bench can remove them again.
-- Triggers are off while seeding (the rows are whole already); the caller runs it as the
-- privileged login.
set session_replication_role = replica;
create temp table n as select i from generate_series(:from, :to) i;

insert into public.artists (id, name, owner_email)
select 'sc-a-' || i, 'Scale Artist ' || i, 'owner' || i || '@scale.test' from n;
insert into public.artist_members (id, artist_id, user_id, role)
select 'sc-am-' || i || '-' || k, 'sc-a-' || i,
       md5('sc-user-' || i || '-' || k)::uuid::text, (array['admin', 'editor', 'viewer'])[k]
  from n, generate_series(1, 3) k;
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
select 'sc-ap-' || i, 'agent' || i || '@scale.test', 'sc-a-' || i, 'Scale Artist ' || i, 'viewer'
  from n;
insert into public.teams (id, name, owner_user_id)
select 'sc-team-' || i, 'Scale Team ' || i, md5('sc-user-' || i || '-1')::uuid::text from n;
insert into public.team_members (id, team_id, user_id, user_email)
select 'sc-tm-' || i || '-' || k, 'sc-team-' || i, md5('sc-user-' || i || '-' || k)::uuid::text,
       'member' || i || '-' || k || '@scale.test'
  from n, generate_series(1, 3) k;
insert into public.tours (id, name, artist_id, artist_name, start_date, end_date, status,
                          assigned_users, updated_at)
select 'sc-t-' || i, 'Scale Tour ' || i, 'sc-a-' || i, 'Scale Artist ' || i, '2027-03-01',
       '2027-03-30', 'confirmed',
       jsonb_build_array('crew' || i || '@scale.test', 'Driver' || i || '@Scale.test'),
       now() - interval '30 days'
  from n;
insert into public.tour_members (id, tour_id, user_id, tour_role)
select 'sc-tmb-' || i, 'sc-t-' || i, md5('sc-user-' || i || '-3')::uuid::text, 'editor' from n;
insert into public.tour_dates (id, tour_id, date, name, city, country, day_type, "order",
                               updated_at)
select 'sc-d-' || i || '-' || d, 'sc-t-' || i, date '2027-03-01' + d - 1, 'Day ' || d,
       'City ' || d, 'GB', case when d % 7 = 0 then 'off' else 'show' end, d,
       now() - interval '30 days'
  from n, generate_series(1, 30) d;
insert into public.budgets (id, tour_id, name, is_default)
select 'sc-b-' || i, 'sc-t-' || i, 'Main', true from n;
insert into public.budget_items (id, tour_id, budget_id, category, description, quantity,
                                 unit_cost, total_cost, "order")
select 'sc-bi-' || i || '-' || k, 'sc-t-' || i, 'sc-b-' || i,
       (array['crew', 'travel', 'production', 'accommodation'])[k % 4 + 1], 'Line ' || k, 1,
       k * 1000, k * 1000, k
  from n, generate_series(1, 60) k;
insert into public.expenses (id, tour_id, category, description, amount, currency, expense_date,
                             tour_date_id, updated_at)
select 'sc-e-' || i || '-' || k, 'sc-t-' || i, 'catering', 'Expense ' || k, k * 100, 'GBP',
       date '2027-03-01' + (k % 30), 'sc-d-' || i || '-' || (k % 30 + 1),
       now() - interval '30 days'
  from n, generate_series(1, 40) k;
insert into public.quelvar_schedule_items (id, tour_id, venue_id, tour_date_id, title, start_time,
                                           sort_order)
select 'sc-s-' || i || '-' || d || '-' || k, 'sc-t-' || i, 'sc-d-' || i || '-' || d,
       'sc-d-' || i || '-' || d, 'Item ' || k, lpad((8 + k * 3)::text, 2, '0') || ':00', k
  from n, generate_series(1, 30) d, generate_series(1, 4) k;
insert into public.guest_list_entries (id, tour_id, venue_id, tour_date_id, guest_name, pass_type,
                                       plus_ones, requested_by, status)
select 'sc-g-' || i || '-' || d || '-' || k, 'sc-t-' || i, 'sc-d-' || i || '-' || d,
       'sc-d-' || i || '-' || d, 'Guest ' || k, 'guest', 1, 'owner' || i || '@scale.test',
       'approved'
  from n, generate_series(1, 30) d, generate_series(1, 2) k;
insert into public.quelvar_contacts (id, tour_id, venue_id, tour_date_id, name, role)
select 'sc-c-' || i || '-' || d, 'sc-t-' || i, 'sc-d-' || i || '-' || d, 'sc-d-' || i || '-' || d,
       'Promoter ' || d, 'promoter'
  from n, generate_series(1, 30) d;
insert into public.quelvar_notes (id, tour_id, venue_id, tour_date_id, section, content, status)
select 'sc-n-' || i || '-' || d, 'sc-t-' || i, 'sc-d-' || i || '-' || d, 'sc-d-' || i || '-' || d,
       'general', 'Load in at the back', 'approved'
  from n, generate_series(1, 30) d;
insert into public.rider_packs (id, artist_id, artist_name, tour_id, title)
select 'sc-r-' || i, 'sc-a-' || i, 'Scale Artist ' || i, 'sc-t-' || i, 'Rider' from n;
insert into public.rider_channels (id, rider_pack_id, channel_number, source_name)
select 'sc-rc-' || i || '-' || c, 'sc-r-' || i, c, 'Source ' || c
  from n, generate_series(1, 24) c;
-- What the team's people and plans hang on: invitations, tasks, templates, scenarios, crew.
insert into public.invitations (id, team_id, invited_by_user_id, invited_email, status)
select 'sc-inv-' || i || '-' || k, 'sc-team-' || i, md5('sc-user-' || i || '-1')::uuid::text,
       'invitee' || i || '-' || k || '@scale.test', 'pending'
  from n, generate_series(1, 2) k;
insert into public.tasks (id, created_by, tour_id, title)
select 'sc-task-' || i || '-' || k, md5('sc-user-' || i || '-1')::uuid::text, 'sc-t-' || i,
       'Task ' || k
  from n, generate_series(1, 10) k;
insert into public.rapid_budgets (id, created_by, artist_id)
select 'sc-rb-' || i, md5('sc-user-' || i || '-1')::uuid::text, 'sc-a-' || i from n;
insert into public.advance_form_templates (id, created_by, tour_id)
select 'sc-aft-' || i || '-' || k, md5('sc-user-' || i || '-1')::uuid::text, 'sc-t-' || i
  from n, generate_series(1, 2) k;
insert into public.budget_templates (id, name, created_by, artist_id)
select 'sc-bt-' || i, 'Template', md5('sc-user-' || i || '-1')::uuid::text, 'sc-a-' || i from n;
insert into public.rider_templates (id, name, created_by, artist_id)
select 'sc-rt-' || i, 'Template', md5('sc-user-' || i || '-1')::uuid::text, 'sc-a-' || i from n;
insert into public.funding_sources (id, name, budget_id, tour_id)
select 'sc-fs-' || i || '-' || k, 'Source ' || k, 'sc-b-' || i, 'sc-t-' || i
  from n, generate_series(1, 3) k;
insert into public.crew_members (id, artist_id, artist_name)
select 'sc-cm-' || i || '-' || k, 'sc-a-' || i, 'Scale Artist ' || i
  from n, generate_series(1, 8) k;
insert into public.merch_items (id, tour_id, artist_id, name)
select 'sc-mi-' || i || '-' || k, 'sc-t-' || i, 'sc-a-' || i, 'Shirt ' || k
  from n, generate_series(1, 4) k;
insert into public.merch_sales (id, tour_date_id, tour_id, item_id, quantity, unit_price,
                                currency, updated_at)
select 'sc-ms-' || i || '-' || d || '-' || k, 'sc-d-' || i || '-' || d, 'sc-t-' || i,
       'sc-mi-' || i || '-' || k, 3, 2500, 'GBP', now() - interval '30 days'
  from n, generate_series(1, 30) d, generate_series(1, 2) k;
insert into public.advance_requests (id, tour_id, venue_id, show_date, status)
select 'sc-ar-' || i || '-' || d, 'sc-t-' || i, 'sc-d-' || i || '-' || d,
       date '2027-03-01' + d - 1, 'draft'
  from n, generate_series(1, 30) d;
