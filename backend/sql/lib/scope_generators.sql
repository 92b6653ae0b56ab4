-- Generators of access helpers and policies, included by 0002_access_model.sql (which uses them
-- first) and by 0126_generated_helpers.sql (which brings databases made before they existed to
-- the same definitions). Re-running it changes nothing.

-- Writes the four access helpers of a subject reached through a parent record, e.g.
-- ('advance_request', 'advance_requests', 'advance_request_id', 'tour', '{tour_id}'):
--   can_read_<subject>(<param>) / can_write_<subject>(<param>): the parent check (here
--     can_read_tour / can_write_tour) applied to the parent row's link columns; an id that
--     names no parent row answers as for administrators only;
--   readable_<subject>_ids() / writable_<subject>_ids(): the parent rows the check admits,
--     written by policy_expression (so in its set form), which makes them the set form of the
--     two per-row checks for scope_table policies on <param> (administrators included).
-- Call it after the parent check and its sets exist.
create or replace procedure private.scope_parent_helpers(subject text, parent_table text,
                                                         param text, parent_check text,
                                                         links text[])
language plpgsql
set search_path = ''
as $$
declare
  level text;
  check_fn text;
  set_fn text;
  cols text[];
begin
  select array_agg(format('p.%I', l) order by n) into cols
    from unnest(links) with ordinality as u(l, n);
  foreach level in array array['read', 'write'] loop
    check_fn := 'can_' || level || '_' || subject;
    set_fn := case level when 'read' then 'readable_' else 'writable_' end || subject || '_ids';
    execute format(
      'create or replace function private.%1$I(%2$I text) returns boolean
       language sql stable security definer set search_path = ''''
       as $body$
         select coalesce((select private.%3$I(%4$s) from public.%5$I p where p.id = %1$I.%2$I),
                         private.is_app_admin())
       $body$', check_fn, param, 'can_' || level || '_' || parent_check,
      array_to_string(cols, ', '), parent_table);
    execute format(
      'create or replace function private.%I() returns setof text
       language sql stable security definer set search_path = ''''
       as $body$ select p.id from public.%I p where %s $body$', set_fn, parent_table,
      private.policy_expression('can_' || level || '_' || parent_check, cols));
    execute format('revoke execute on function private.%I(text), private.%I() from public',
                   check_fn, set_fn);
    execute format('grant execute on function private.%I(text), private.%I() '
                   'to anon, authenticated, service_role', check_fn, set_fn);
  end loop;
end
$$;
revoke execute on procedure private.scope_parent_helpers(text, text, text, text, text[]) from public;

-- Writes the four policies of a membership table (artist_members, tour_members): a user's role
-- on the record named by parent_column, or a pending invitation by e-mail (A1, A2, A5). Readers
-- of the record, the member and the invited address read a row; the record's managers add,
-- change and remove members; the invited address claims its invitation (what a claim may change
-- is guarded by guard_membership_claim) and a member may leave. subject names the record's
-- helpers: readable_<subject>_ids() and can_manage_<subject>(id).
create or replace procedure private.scope_membership_table(tbl text, parent_column text,
                                                           subject text)
language plpgsql
set search_path = ''
as $$
declare
  label text := initcap(subject);
  noun text := replace(tbl, '_', ' ');
  manage text := format('private.%I(%I)', 'can_manage_' || subject, parent_column);
  me text := '(select auth.uid())::text';
  invited text := 'lower(btrim(invited_email)) = (select private.current_email())';
  policy text;
begin
  policy := label || ' readers and invitees can read ' || noun;
  execute format('drop policy if exists %I on public.%I', policy, tbl);
  execute format('create policy %I on public.%I for select to authenticated
                  using ((select private.is_app_admin()) or %I in (select private.%I())
                         or user_id = %s or %s)',
                 policy, tbl, parent_column, 'readable_' || subject || '_ids', me, invited);
  policy := label || ' managers can add ' || noun;
  execute format('drop policy if exists %I on public.%I', policy, tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (%s)',
                 policy, tbl, manage);
  policy := label || ' managers and invitees can update ' || noun;
  execute format('drop policy if exists %I on public.%I', policy, tbl);
  execute format('create policy %I on public.%I for update to authenticated
                  using (%s or (nullif(user_id, '''') is null and %s))
                  with check (%s or user_id = %s)',
                 policy, tbl, manage, invited, manage, me);
  policy := label || ' managers and the member can delete ' || noun;
  execute format('drop policy if exists %I on public.%I', policy, tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (%s or user_id = %s)',
                 policy, tbl, manage, me);
end
$$;
revoke execute on procedure private.scope_membership_table(text, text, text) from public;
