-- Share links of both kinds (a budget's, a tour's day sheets) keep the same record: a token hash,
-- an optional password hash, options, a frozen copy when locked, an expiry, a revocation and a
-- view count. What a link is and when it still works is the same for both, so it is written once
-- here and each kind keeps only what it shows and who may manage it.
--
-- Invariants guarded in this file:
--   L1. A link works while it is not revoked and its expiry, when it has one, is still ahead;
--       finding, opening and listing all ask the same question.
--   L2. Only a signed-in caller with the kind's right on the link's tour lists, makes or revokes
--       its links; the refusal names the kind's own reason.
--   L3. The helpers reach only the two share tables and the two rights below, whatever their
--       arguments: a kind or a right outside those lists is refused.

-- Does a link still work (L1)?
create or replace function private.share_link_live(p_revoked_at timestamptz,
                                                   p_expires_at timestamptz)
returns boolean
language sql stable set search_path = ''
as $$ select p_revoked_at is null and (p_expires_at is null or p_expires_at > now()) $$;
revoke execute on function private.share_link_live(timestamptz, timestamptz) from public;

-- The share table of a kind (L3).
create or replace function private.share_link_table(p_kind text) returns text
language plpgsql immutable set search_path = ''
as $$
begin
  if p_kind is null or p_kind not in ('budget', 'daysheet') then
    raise exception 'unknown share kind %', p_kind using errcode = '22023';
  end if;
  return p_kind || '_shares';
end
$$;
revoke execute on function private.share_link_table(text) from public;

-- A link's options: each named flag true or false, nothing else.
create or replace function private.share_link_options(p_options jsonb, p_flags text[])
returns jsonb
language sql immutable set search_path = ''
as $$
  select jsonb_object_agg(k, coalesce((p_options ->> k)::boolean, false)) from unnest(p_flags) k
$$;
revoke execute on function private.share_link_options(jsonb, text[]) from public;

-- Refuses a caller who is not signed in, a tour that is not `p_known`, or a caller without the
-- kind's right on the tour (L2, L3).
create or replace function private.require_share_right(p_tour_id text, p_right text,
                                                       p_refusal text,
                                                       p_known boolean default true)
returns void
language plpgsql stable set search_path = ''
as $$
declare
  allowed boolean;
begin
  if p_right is null or p_right not in ('can_write_tour', 'can_manage_tour') then
    raise exception 'unknown share right %', p_right using errcode = '22023';
  end if;
  execute format('select private.%I($1)', p_right) into allowed using p_tour_id;
  if auth.uid() is null or not p_known or not allowed then
    raise exception '%', p_refusal using errcode = '42501';
  end if;
end
$$;
revoke execute on function private.require_share_right(text, text, text, boolean) from public;

-- What every listing says of a live link, from the link's row.
create or replace function private.share_link_summary(p_share jsonb) returns jsonb
language sql immutable set search_path = ''
as $$
  select private.shared_budget_fields(p_share, array['id', 'is_locked', 'expires_at',
                                                     'view_count', 'last_viewed_at'])
         || jsonb_build_object('has_password', p_share ->> 'password_hash' is not null)
$$;
revoke execute on function private.share_link_summary(jsonb) from public;

-- The live links of a tour as rows, newest first (L1).
create or replace function private.live_share_links(p_kind text, p_tour_id text)
returns setof jsonb
language plpgsql stable set search_path = ''
as $$
begin
  return query execute format(
    'select to_jsonb(s) from private.%I s '
    'where s.tour_id = $1 and private.share_link_live(s.revoked_at, s.expires_at) '
    'order by s.created_at desc', private.share_link_table(p_kind))
    using p_tour_id;
end
$$;
revoke execute on function private.live_share_links(text, text) from public;

-- The live link a token hash opens and its password hash (L1).
create or replace function private.find_share_link(p_kind text, p_token_hash text)
returns table (id text, password_hash text)
language plpgsql stable set search_path = ''
as $$
begin
  return query execute format(
    'select s.id, s.password_hash from private.%I s '
    'where s.token_hash = $1 and private.share_link_live(s.revoked_at, s.expires_at)',
    private.share_link_table(p_kind))
    using p_token_hash;
end
$$;
revoke execute on function private.find_share_link(text, text) from public;

-- Counts one view of the live link whose `p_column` (its id or its token hash) is `p_value`;
-- answers the link's row, or null when there is no such live link (L1).
create or replace function private.open_share_link(p_kind text, p_column text, p_value text)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  opened jsonb;
begin
  if p_column is null or p_column not in ('id', 'token_hash') then
    raise exception 'unknown share column %', p_column using errcode = '22023';
  end if;
  execute format(
    'update private.%I b set view_count = b.view_count + 1, last_viewed_at = now() '
    'where b.%I = $1 and private.share_link_live(b.revoked_at, b.expires_at) '
    'returning to_jsonb(b)', private.share_link_table(p_kind), p_column)
    into opened using p_value;
  return opened;
end
$$;
revoke execute on function private.open_share_link(text, text, text) from public;

-- Revokes a link for a caller with the kind's right on its tour (L2); true when it did.
create or replace function private.revoke_share_link(p_kind text, p_share_id text,
                                                     p_right text, p_refusal text)
returns boolean
language plpgsql set search_path = ''
as $$
declare
  share_tour text;
begin
  execute format('select s.tour_id from private.%I s where s.id = $1',
                 private.share_link_table(p_kind))
    into share_tour using p_share_id;
  perform private.require_share_right(share_tour, p_right, p_refusal, share_tour is not null);
  execute format('update private.%I set revoked_at = coalesce(revoked_at, now()) where id = $1',
                 private.share_link_table(p_kind))
    using p_share_id;
  return true;
end
$$;
revoke execute on function private.revoke_share_link(text, text, text, text) from public;

-- ─── The budget's links ─────────────────────────────────────────────────────────────────────────

create or replace function private.list_budget_shares(p_tour_id text) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_share_right(p_tour_id, 'can_write_tour',
                                      'not_authorised: you may not manage shares of this budget');
  return coalesce((select jsonb_agg(private.share_link_summary(s)
                                    || private.shared_budget_fields(s, array['scenario_id',
                                                                             'created_at'])
                                    order by n)
                     from private.live_share_links('budget', p_tour_id) with ordinality l(s, n)),
                  '[]');
end
$$;
revoke execute on function private.list_budget_shares(text) from public;
grant execute on function private.list_budget_shares(text) to authenticated;

-- Records a new share; the token and password arrive already hashed.
create or replace function private.create_budget_share(p_tour_id text, p_scenario_id text,
                                                       p_options jsonb, p_token_hash text,
                                                       p_password_hash text, p_is_locked boolean,
                                                       p_expires_at timestamptz)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
  new_id text;
  options jsonb := private.share_link_options(p_options, array[
    'hide_actuals', 'hide_notes', 'hide_adjustments', 'include_expenses',
    'include_cash_tracker']);
begin
  perform private.require_share_right(p_tour_id, 'can_write_tour',
                                      'not_authorised: you may not share this budget',
                                      exists (select 1 from public.tours t where t.id = p_tour_id));
  if p_scenario_id is not null and not exists (select 1 from public.budgets b
                                               where b.id = p_scenario_id
                                                 and b.tour_id = p_tour_id) then
    raise exception 'scenario_not_found: the scenario is not one of this tour''s'
      using errcode = 'P0002';
  end if;
  insert into private.budget_shares (tour_id, scenario_id, token_hash, password_hash,
                                     share_options, is_locked, locked_content, expires_at,
                                     created_by)
  values (p_tour_id, p_scenario_id, p_token_hash, p_password_hash, options,
          coalesce(p_is_locked, false),
          case when coalesce(p_is_locked, false)
               then private.shared_budget_content(p_tour_id, p_scenario_id, options) end,
          p_expires_at, auth.uid()::text)
  returning id into new_id;
  return new_id;
end
$$;
revoke execute on function private.create_budget_share(text, text, jsonb, text, text, boolean,
                                                       timestamptz) from public;
grant execute on function private.create_budget_share(text, text, jsonb, text, text, boolean,
                                                      timestamptz) to authenticated;

create or replace function private.revoke_budget_share(p_share_id text) returns boolean
language plpgsql security definer set search_path = ''
as $$
begin
  return private.revoke_share_link('budget', p_share_id, 'can_write_tour',
                                   'not_authorised: you may not revoke this share');
end
$$;
revoke execute on function private.revoke_budget_share(text) from public;
grant execute on function private.revoke_budget_share(text) to authenticated;

-- Only the gateway's own login reads it: the answer carries the password hash to verify.
create or replace function private.find_budget_share(p_token_hash text)
returns table (id text, password_hash text)
language sql stable security definer set search_path = ''
as $$ select * from private.find_share_link('budget', p_token_hash) $$;
revoke execute on function private.find_budget_share(text) from public;

-- Counts one view of a share and answers what it shows, cut to what the page needs.
create or replace function private.open_budget_share(p_share_id text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s private.budget_shares :=
    jsonb_populate_record(null::private.budget_shares,
                          private.open_share_link('budget', 'id', p_share_id));
begin
  if s.id is null then
    return null;
  end if;
  return jsonb_build_object(
    'options', s.share_options, 'is_locked', s.is_locked,
    'budget', private.shared_budget_cut(
                case when s.is_locked then s.locked_content
                     else private.shared_budget_content(s.tour_id, s.scenario_id, s.share_options)
                end));
end
$$;
revoke execute on function private.open_budget_share(text) from public;

-- ─── The day sheets' links ──────────────────────────────────────────────────────────────────────

create or replace function private.daysheet_share_options(p_options jsonb) returns jsonb
language sql immutable set search_path = ''
as $$
  select private.share_link_options(p_options, array[
    'include_schedule', 'include_notes', 'include_venue', 'include_travel',
    'include_accommodation', 'include_contacts', 'include_guests'])
$$;
revoke execute on function private.daysheet_share_options(jsonb) from public;

-- The live links of a tour that cover a date (all of them without one).
create or replace function private.list_daysheet_shares(p_tour_id text, p_venue_id text)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_share_right(p_tour_id, 'can_manage_tour',
                                      'not_authorised: only tour admins manage day-sheet links');
  return coalesce((select jsonb_agg(private.share_link_summary(s)
                                    || jsonb_build_object(
                                         'share_options', s -> 'share_options',
                                         'day_count', jsonb_array_length(s -> 'venue_ids'))
                                    order by n)
                     from private.live_share_links('daysheet', p_tour_id) with ordinality l(s, n)
                    where p_venue_id is null or s -> 'venue_ids' ? p_venue_id), '[]');
end
$$;
revoke execute on function private.list_daysheet_shares(text, text) from public;
grant execute on function private.list_daysheet_shares(text, text) to authenticated;

-- Records a new link; the token and password arrive already hashed.
create or replace function private.create_daysheet_share(p_tour_id text, p_venue_ids text[],
                                                         p_options jsonb, p_token_hash text,
                                                         p_password_hash text,
                                                         p_is_locked boolean,
                                                         p_expires_at timestamptz)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
  new_id text;
  days text[] := array(select distinct x from unnest(p_venue_ids) x where x is not null);
  options jsonb := private.daysheet_share_options(p_options);
begin
  perform private.require_share_right(p_tour_id, 'can_manage_tour',
                                      'not_authorised: only tour admins share day sheets',
                                      exists (select 1 from public.tours t where t.id = p_tour_id));
  if cardinality(days) = 0 then
    raise exception 'no_days: pick at least one day to include' using errcode = '22023';
  end if;
  if not exists (select 1 from jsonb_each(options) o where o.value = 'true') then
    raise exception 'no_sections: pick at least one section to include' using errcode = '22023';
  end if;
  if exists (select 1 from unnest(days) x
              where not exists (select 1 from public.tour_dates d
                                 where d.id = x and d.tour_id = p_tour_id)) then
    raise exception 'date_not_found: a chosen day is not one of this tour''s'
      using errcode = 'P0002';
  end if;
  insert into private.daysheet_shares (tour_id, venue_ids, token_hash, password_hash,
                                       share_options, is_locked, locked_content, expires_at,
                                       created_by)
  values (p_tour_id, days, p_token_hash, p_password_hash, options, coalesce(p_is_locked, false),
          case when coalesce(p_is_locked, false)
               then private.shared_daysheet_content(p_tour_id, days, options) end,
          p_expires_at, auth.uid()::text)
  returning id into new_id;
  return new_id;
end
$$;
revoke execute on function private.create_daysheet_share(text, text[], jsonb, text, text, boolean,
                                                         timestamptz) from public;
grant execute on function private.create_daysheet_share(text, text[], jsonb, text, text, boolean,
                                                        timestamptz) to authenticated;

create or replace function private.revoke_daysheet_share(p_share_id text) returns boolean
language plpgsql security definer set search_path = ''
as $$
begin
  return private.revoke_share_link('daysheet', p_share_id, 'can_manage_tour',
                                   'not_authorised: you may not revoke this link');
end
$$;
revoke execute on function private.revoke_daysheet_share(text) from public;
grant execute on function private.revoke_daysheet_share(text) to authenticated;

-- Only the gateway's own login calls it: the answer carries the password hash to verify.
create or replace function private.find_daysheet_share(p_token_hash text)
returns table (id text, password_hash text)
language sql stable security definer set search_path = ''
as $$ select * from private.find_share_link('daysheet', p_token_hash) $$;
revoke execute on function private.find_daysheet_share(text) from public;

-- Counts one view of the live link with this token hash and answers what it shows.
create or replace function private.open_daysheet_share(p_token_hash text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s private.daysheet_shares :=
    jsonb_populate_record(null::private.daysheet_shares,
                          private.open_share_link('daysheet', 'token_hash', p_token_hash));
begin
  if s.id is null then
    return null;
  end if;
  return jsonb_build_object(
    'options', s.share_options, 'is_locked', s.is_locked,
    'sheet', case when s.is_locked then s.locked_content
                  else private.shared_daysheet_content(s.tour_id, s.venue_ids, s.share_options)
             end);
end
$$;
revoke execute on function private.open_daysheet_share(text) from public;
