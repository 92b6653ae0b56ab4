-- Row rules whose cost follows the caller's own data, not the database's.
--
-- With thousands of teams on one database, every read and write of a team member slowed with
-- the number of other teams:
-- - the tour sets unpacked every tour's assigned_users to find the caller's address, matched
--   tours naming their artist by name without an index, and kept the planner's default estimate
--   of a thousand rows, so policies scanned tours instead of probing them;
-- - the sets of records reached through a parent (tour dates, advance requests, travel legs,
--   merchandise items...) were written "administrator or parent in set": the OR made PostgreSQL
--   read the whole parent table on every statement, twice on a day's rows (the reading rule and
--   the restrictive one both ask for the day set);
-- - a budget's lines were found by budget_id without an index.
-- The access sets are restated (lib/access_sets.sql) with branches that each start from the
-- caller's rows, row estimates that fit a user, and the indexes below; the parent sets are
-- generated again (lib/scope_generators.sql) with the administrators' answer in a branch of its
-- own and one index-friendly query per way in. Who may read and write what is unchanged.

\ir lib/access_sets.sql
\ir lib/scope_generators.sql

-- Tours found by the addresses in assigned_users, and by the artist's name where the tour names
-- no artist id.
create index if not exists tours_assigned_emails_idx
  on public.tours using gin (private.assigned_emails(assigned_users));
create index if not exists tours_artist_name_folded_idx
  on public.tours (lower(btrim(artist_name))) where nullif(artist_id, '') is null;

-- The caller's own rows found by their folded address.
create index if not exists artist_permissions_user_email_folded_idx
  on public.artist_permissions (lower(btrim(user_email)));
create index if not exists artist_members_invited_email_folded_idx
  on public.artist_members (lower(btrim(invited_email)));
create index if not exists team_members_user_email_folded_idx
  on public.team_members (lower(btrim(user_email)));
create index if not exists invitations_invited_email_folded_idx
  on public.invitations (lower(btrim(invited_email)));

-- A budget's lines.
create index if not exists budget_items_budget_id_idx on public.budget_items (budget_id);

-- The parent sets as generated now (rider sections keep 0280's own definitions).
call private.scope_parent_helpers('tour_date', 'tour_dates', 'tour_date_id', 'tour', '{tour_id}');
call private.scope_parent_helpers('task_template', 'task_templates', 'template_id', 'artist',
                                  '{artist_id}');
call private.scope_parent_helpers('travel_leg', 'quelvar_travel_info', 'travel_info_id', 'day',
                                  '{venue_id,tour_id}');
call private.scope_parent_helpers('advance_request', 'advance_requests', 'advance_request_id',
                                  'tour', '{tour_id}');
call private.scope_parent_helpers('email_thread', 'advance_email_threads', 'thread_id', 'tour',
                                  '{tour_id}');
call private.scope_parent_helpers('rider_pack', 'rider_packs', 'rider_pack_id', 'rider_owner',
                                  '{tour_id,artist_id,artist_name}');
call private.scope_parent_helpers('merch_item', 'merch_items', 'item_id', 'tour_or_artist',
                                  '{tour_id,artist_id}');

analyze public.tours;
