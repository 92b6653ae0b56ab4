-- Generators of access helpers and policies, included by 0002_access_model.sql (which uses them
-- first) and by 0126_generated_helpers.sql (which brings databases made before they existed to
-- the same definitions). Re-running it changes nothing.

-- The rows a named access check admits, administrators aside, as conditions whose union is
-- the check's policy_expression: each one a column compared with the set as an array, which an
-- index on the column answers however small the planner believes the table to be (an OR of
-- probes, or a CASE, makes it read the whole table). A check
-- without such branches is its policy_expression with the administrator test left out.
create or replace function private.policy_branches(check_name text, args text[]) returns text[]
language plpgsql stable set search_path = ''
as $$
declare
  level text := case when check_name like 'can\_read\_%' then 'readable'
                     when check_name like 'can\_write\_%' then 'writable' end;
  subject text := regexp_replace(check_name, '^can_(read|write)_', '');
  id_set text := level || '_' || subject || '_ids';
  tours text := format('= any (array(select private.%I()))', level || '_tour_ids');
  artists text := format('= any (array(select private.%I()))', level || '_artist_ids');
  dates text := format('= any (array(select private.%I()))', level || '_tour_date_ids');
begin
  case
    when level is not null and cardinality(args) = 1
         and to_regprocedure(format('private.%I()', id_set)) is not null then
      return array[format('%s = any (array(select private.%I()))', args[1], id_set)];
    when subject = 'day' and cardinality(args) = 2 then
      return array[format('%s %s', args[1], dates),
                   format('%s is null and %s %s', args[1], args[2], tours)];
    when subject = 'tour_or_artist' and cardinality(args) = 2 then
      return array[format('%s %s', args[1], tours),
                   format('%s is null and %s %s', args[1], args[2], artists)];
    else
      return array[replace(private.policy_expression(check_name, args),
                           '(select private.is_app_admin())', 'false')];
  end case;
end
$$;
revoke execute on function private.policy_branches(text, text[]) from public;

-- Writes the four access helpers of a subject reached through a parent record, e.g.
-- ('advance_request', 'advance_requests', 'advance_request_id', 'tour', '{tour_id}'):
--   can_read_<subject>(<param>) / can_write_<subject>(<param>): the parent check (here
--     can_read_tour / can_write_tour) applied to the parent row's link columns; an id that
--     names no parent row answers as for administrators only;
--   readable_<subject>_ids() / writable_<subject>_ids(): the parent rows the check admits
--     (administrators: every row), which makes them the set form of the two per-row checks for
--     scope_table policies on <param>. Written as policy_branches' index-friendly branches, one
--     query each, so they cost what the caller's own rows cost however large the table is.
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
  branches text;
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
    select string_agg(format('select p.id from public.%I p where %s', parent_table, b),
                      ' union all ')
      into branches
      from unnest(private.policy_branches('can_' || level || '_' || parent_check, cols)) as u(b);
    execute format(
      'create or replace function private.%I() returns setof text
       language plpgsql stable security definer set search_path = '''' rows 100
       as $body$
       begin
         if private.is_app_admin() then
           return query select p.id from public.%I p;
         else
           return query %s;
         end if;
       end
       $body$', set_fn, parent_table, branches);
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
