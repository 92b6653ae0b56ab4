-- Keyed reading rules of the tables that a row may be read through several ways: its author, its
-- tour, its artist (by id or, for older rows, by name), its team, an address it was sent to, or
-- everyone for the system's templates. Included by 0280_rider_rights_sets.sql (the last of the
-- migrations that write these rules) and by 1141_keyed_ways.sql (which brings older databases to
-- the same definitions). Re-running it changes nothing.
--
-- Written as one OR per way, such a rule leaves no index to enter by, and a device's first page
-- of the table (every row in id order, no filter of its own) read every team's rows. As in
-- keyed_reads.sql, each way becomes a key: the row's value for the way, tagged with the way's
-- position (a digit), and "*", which only administrators are given; a GIN index on the row's keys
-- finds the rows that share one with the caller's keys, worked out once per statement. A way that
-- admits everyone compares the empty string, so its rows carry the bare tag.
--
-- Two rules ask another table about the row (the scenario's budget, the artist a name stands
-- for); a row's keys cannot hold that. Their keys admit every row the rule admits and a few more
-- at most, and the rule itself, still checked on those, decides.

-- The row's keys: each way's value tagged with its position, 1 upwards (null where the way does
-- not apply), and "*".
create or replace function private.tagged_keys(variadic ways text[]) returns text[]
language plpgsql immutable leakproof parallel safe set search_path = ''
as $$
declare
  keys text[] := array['*'];
begin
  if cardinality(ways) > 9 then
    raise exception 'more ways than one-digit tags';
  end if;
  for i in 1 .. cardinality(ways) loop
    keys := keys || (i::text || ways[i]);
  end loop;
  return keys;
end
$$;
revoke execute on function private.tagged_keys(text[]) from public;
grant execute on function private.tagged_keys(text[]) to anon, authenticated, service_role;

-- The budgets of the tours the caller may read.
create or replace function private.readable_budget_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select b.id from public.budgets b
   where b.tour_id in (select r.id from private.readable_tour_ids() as r(id));
end
$$;
revoke execute on function private.readable_budget_ids() from public;
grant execute on function private.readable_budget_ids() to anon, authenticated, service_role;

-- The caller's keys for the given ways, in the order the row's keys list them: "*" for
-- administrators; else, per way, the caller's id, their confirmed address, the empty string
-- (everyone), or each member of a set of this schema, tagged with the way's position.
create or replace function private.caller_keys(variadic ways text[]) returns text[]
language plpgsql stable set search_path = ''
as $$
declare
  keys text[] := '{}';
  part text[];
begin
  if cardinality(ways) > 9 then
    raise exception 'more ways than one-digit tags';
  end if;
  if private.is_app_admin() then
    return array['*'];
  end if;
  for i in 1 .. cardinality(ways) loop
    case
      when ways[i] = 'everyone' then
        part := array[''];
      when ways[i] = 'caller_id' then
        part := array[auth.uid()::text];
      when ways[i] = 'caller_email' then
        part := array[private.current_email()];
      when ways[i] ~ '^(readable_[a-z_]+_(ids|names)|(owned|member|invited)_team_ids)$' then
        execute format('select array(select s.id from private.%I() as s(id))', ways[i])
           into part;
      else
        raise exception 'not a way to read by: %', ways[i];
    end case;
    keys := keys || array(select i::text || p from unnest(part) as p);
  end loop;
  return keys;
end
$$;
revoke execute on function private.caller_keys(text[]) from public;
grant execute on function private.caller_keys(text[]) to anon, authenticated, service_role;

-- Gives tbl's reading policy its keyed form: rows whose keys (row_keys, an expression of its
-- columns) share one with the caller's keys for the ways (quoted names), and, where given, the
-- rule that decides among those.
create or replace procedure private.key_reading_rule(tbl text, policy text, row_keys text,
                                                     ways text, deciding text default null)
language plpgsql
set search_path = ''
as $$
begin
  -- Without the pending list, so that no read has to go through it.
  execute format('create index if not exists %I on public.%I using gin (%s private.row_keys_ops) '
                 'with (fastupdate = off)', tbl || '_read_keys_idx', tbl, row_keys);
  execute format('alter policy %I on public.%I using (%s operator(private.&&) '
                 '(select private.caller_keys(%s))%s)', policy, tbl, row_keys, ways,
                 coalesce(' and (' || deciding || ')', ''));
end
$$;
revoke execute on procedure private.key_reading_rule(text, text, text, text, text) from public;

do $$
declare
  r record;
begin
  for r in select * from (values
    -- The author, a reader of the tour, a reader of the artist.
    ('tasks', 'Owners can read tasks', 'created_by, tour_id, artist_id',
     '''caller_id'', ''readable_tour_ids'', ''readable_artist_ids''', null),
    ('rapid_budgets', 'Owners can read rapid_budgets', 'created_by, tour_id, artist_id',
     '''caller_id'', ''readable_tour_ids'', ''readable_artist_ids''', null),
    ('advance_form_templates', 'Owners can read advance_form_templates',
     'created_by, tour_id, artist_id',
     '''caller_id'', ''readable_tour_ids'', ''readable_artist_ids''', null),
    -- Everyone for the system's templates, the author, a reader of the artist.
    ('budget_templates', 'Template readers can read budget_templates',
     'case when coalesce(is_system_template, false) then '''' end, created_by, artist_id',
     '''everyone'', ''caller_id'', ''readable_artist_ids''', null),
    ('rider_templates', 'Template readers can read rider_templates',
     'case when coalesce(is_system_template, false) then '''' end, created_by, artist_id',
     '''everyone'', ''caller_id'', ''readable_artist_ids''', null),
    -- A reader of the artist or tour, the member, the address invited.
    ('artist_members', 'Artist readers and invitees can read artist members',
     'artist_id, user_id, lower(btrim(invited_email))',
     '''readable_artist_ids'', ''caller_id'', ''caller_email''', null),
    ('tour_members', 'Tour readers and invitees can read tour members',
     'tour_id, user_id, lower(btrim(invited_email))',
     '''readable_tour_ids'', ''caller_id'', ''caller_email''', null),
    -- The owner, a member, an invitee of the team.
    ('teams', 'Owners, members and invitees can read teams', 'owner_user_id, id, id',
     '''caller_id'', ''member_team_ids'', ''invited_team_ids''', null),
    ('team_members', 'Team owners and members can read team members', 'team_id, team_id',
     '''owned_team_ids'', ''member_team_ids''', null),
    -- The team's owner, the inviter, the address invited.
    ('invitations', 'Inviters and invitees can read invitations',
     'team_id, invited_by_user_id, lower(btrim(invited_email))',
     '''owned_team_ids'', ''caller_id'', ''caller_email''', null),
    -- A reader of the tour, of the artist by id, or (no id) of an artist so named.
    ('rider_packs', 'Rider readers can read rider_packs',
     'tour_id, nullif(artist_id, ''''), '
     'case when nullif(artist_id, '''') is null then lower(btrim(artist_name)) end',
     '''readable_tour_ids'', ''readable_artist_ids'', ''readable_artist_folded_names''', null),
    -- The artist by id, else the first artist so named: the keys admit the readers of any
    -- artist so named, the rule the one it stands for.
    ('crew_members', 'Artist readers can read crew_members',
     'nullif(artist_id, ''''), '
     'case when nullif(artist_id, '''') is null then lower(btrim(artist_name)) end',
     '''readable_artist_ids'', ''readable_artist_folded_names''',
     '(select private.is_app_admin()) '
     'or private.artist_id_by_name(artist_id, artist_name) in '
     '(select private.readable_artist_ids())'),
    -- The scenario's budget's tour, else (no such budget) its own tour: the keys admit both,
    -- the rule which one counts (asked once for administrators, whom it admits anyway).
    ('funding_sources', 'Tour readers can read funding_sources', 'budget_id, tour_id',
     '''readable_budget_ids'', ''readable_tour_ids''',
     '(select private.is_app_admin()) or private.can_read_scenario(budget_id, tour_id)')
  ) as t(tbl, policy, ways, sets, deciding) loop
    call private.key_reading_rule(r.tbl, r.policy, format('private.tagged_keys(%s)', r.ways),
                                  r.sets, r.deciding);
  end loop;
end
$$;
