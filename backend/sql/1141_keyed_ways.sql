-- A device's first pull of a table read every team's rows where the table's reading rule has
-- several ways in (author, tour, artist, team, invited address, the system's templates): one OR
-- per way, which no index answers. Those rules now take their keyed form (lib/keyed_ways.sql),
-- which an index answers from the caller's own rows; who may read what is unchanged. A rule is
-- converted only while it still reads as the earlier migrations wrote it (or is keyed already),
-- so one changed since by hand is never replaced unseen.
do $$
declare
  r record;
  rule text;
begin
  for r in select * from (values
    ('advance_form_templates', 'Owners can read advance_form_templates',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
    ('artist_members', 'Artist readers and invitees can read artist members',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids)) OR (user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)))'),
    ('budget_templates', 'Template readers can read budget_templates',
     '(COALESCE(is_system_template, false) OR ( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
    ('crew_members', 'Artist readers can read crew_members',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (private.artist_id_by_name(artist_id, artist_name) IN ( SELECT private.readable_artist_ids() AS readable_artist_ids)))'),
    ('funding_sources', 'Tour readers can read funding_sources',
     'private.can_read_scenario(budget_id, tour_id)'),
    ('invitations', 'Inviters and invitees can read invitations',
     '(private.is_team_owner(team_id) OR (invited_by_user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
    ('rapid_budgets', 'Owners can read rapid_budgets',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
    ('rider_packs', 'Rider readers can read rider_packs',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids)) OR ((NULLIF(artist_id, ''''::text) IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))) OR ((NULLIF(artist_id, ''''::text) IS NULL) AND (lower(btrim(artist_name)) IN ( SELECT private.readable_artist_folded_names() AS readable_artist_folded_names))))'),
    ('rider_templates', 'Template readers can read rider_templates',
     '(COALESCE(is_system_template, false) OR ( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
    ('tasks', 'Owners can read tasks',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (created_by = (( SELECT auth.uid() AS uid))::text) OR ((tour_id IS NOT NULL) AND (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids))) OR ((artist_id IS NOT NULL) AND (artist_id IN ( SELECT private.readable_artist_ids() AS readable_artist_ids))))'),
    ('team_members', 'Team owners and members can read team members',
     '((team_id IN ( SELECT private.owned_team_ids() AS owned_team_ids)) OR (team_id IN ( SELECT private.member_team_ids() AS member_team_ids)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
    ('teams', 'Owners, members and invitees can read teams',
     '((owner_user_id = (( SELECT auth.uid() AS uid))::text) OR (id IN ( SELECT private.member_team_ids() AS member_team_ids)) OR (id IN ( SELECT private.invited_team_ids() AS invited_team_ids)) OR ( SELECT private.is_app_admin() AS is_app_admin))'),
    ('tour_members', 'Tour readers and invitees can read tour members',
     '(( SELECT private.is_app_admin() AS is_app_admin) OR (tour_id IN ( SELECT private.readable_tour_ids() AS readable_tour_ids)) OR (user_id = (( SELECT auth.uid() AS uid))::text) OR (lower(btrim(invited_email)) = ( SELECT private.current_email() AS current_email)))')
  ) as t(tbl, policy, was) loop
    select pg_get_expr(p.polqual, p.polrelid) into rule from pg_policy p
     where p.polrelid = format('public.%I', r.tbl)::regclass and p.polname = r.policy;
    if rule is distinct from r.was and rule !~ 'private\.caller_keys' then
      raise exception 'the reading rule of % is not the one the migrations wrote: %', r.tbl, rule;
    end if;
  end loop;
end
$$;

\ir lib/keyed_ways.sql
