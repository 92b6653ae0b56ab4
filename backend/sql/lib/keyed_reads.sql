-- Reading a table by the caller's own rows. Included by 0002_access_model.sql (which uses
-- scope_table first) and by 1140_keyed_reads.sql (which brings older databases to the same
-- definitions). Re-running it changes nothing.
--
-- A reading rule written "administrator, or the row's link in the caller's set" is right, but
-- the OR leaves the planner no index to enter by: a read without a filter of its own (a new
-- device asking for a table's first page in id order) walks every team's rows and drops the
-- others'. The same rule is written here as one indexed comparison. Every row carries keys: its
-- link value, tagged by which set it is compared with, and "*", which only administrators are
-- given. The caller's keys are worked out once per statement; a GIN index on the row's keys
-- finds exactly the rows they share, so a member reads their team's rows and an administrator
-- every row. A tag is a digit and "*" is not, so no link value can pass for the
-- administrators' key.
--
-- The comparison is an operator of its own, private.&& (arrays sharing an element, as &&):
-- - it is estimated as an equality on the row's keys (one row in as many as they have distinct
--   values), where && is given a fixed one per cent, which on a large table makes walking the
--   primary key look cheaper than the index;
-- - it and the row keys are leakproof (they cannot fail or reveal anything of their
--   arguments), so the planner may enter by the index even where a table's restrictive rules
--   are checked before this one.

-- The row's keys: its link tagged 1 (for a rule of two links, the first; when it is empty, the
-- second, tagged 2), and "*".
create or replace function private.row_keys(link text) returns text[]
language plpgsql immutable leakproof parallel safe set search_path = ''
as $$
begin
  return array['1' || link, '*'];
end
$$;
create or replace function private.row_keys(link text, otherwise text) returns text[]
language plpgsql immutable leakproof parallel safe set search_path = ''
as $$
begin
  return case when link is not null then array['1' || link, '*']
              else array['2' || otherwise, '*'] end;
end
$$;
-- For a rule of two links of which either admits: both, tagged 1 and 2, and "*".
create or replace function private.row_keys_any(link text, other text) returns text[]
language plpgsql immutable leakproof parallel safe set search_path = ''
as $$
begin
  return array['1' || link, '2' || other, '*'];
end
$$;
revoke execute on function private.row_keys(text), private.row_keys(text, text),
  private.row_keys_any(text, text) from public;
grant execute on function private.row_keys(text), private.row_keys(text, text),
  private.row_keys_any(text, text) to anon, authenticated, service_role;

create or replace function private.keys_overlap(text[], text[]) returns boolean
language internal immutable strict leakproof parallel safe as 'arrayoverlap';
revoke execute on function private.keys_overlap(text[], text[]) from public;
grant execute on function private.keys_overlap(text[], text[]) to anon, authenticated,
  service_role;

do $$
begin
  if to_regoperator('private.&&(text[],text[])') is null then
    create operator private.&& (leftarg = text[], rightarg = text[],
                                function = private.keys_overlap, restrict = eqsel);
  end if;
  if not exists (select 1 from pg_opclass c join pg_am a on a.oid = c.opcmethod
                  where c.opcname = 'row_keys_ops' and a.amname = 'gin'
                    and c.opcnamespace = 'private'::regnamespace) then
    -- The GIN array operator class's own support functions, with private.&& as its overlap.
    create operator class private.row_keys_ops for type text[] using gin as
      operator 1 private.&& (text[], text[]),
      function 2 pg_catalog.ginarrayextract(anyarray, internal, internal),
      function 3 pg_catalog.ginqueryarrayextract(anyarray, internal, int2, internal, internal,
                                                 internal, internal),
      function 4 pg_catalog.ginarrayconsistent(internal, int2, anyarray, int4, internal,
                                               internal, internal, internal),
      function 6 pg_catalog.ginarraytriconsistent(internal, int2, anyarray, int4, internal,
                                                  internal, internal),
      storage text;
  end if;
end
$$;

-- The caller's keys: "*" for administrators, else each id of the named sets (readable_*_ids
-- functions of this schema, without arguments) tagged with its set's position, 1 upwards.
create or replace function private.scope_keys(variadic sets text[]) returns text[]
language plpgsql stable set search_path = ''
as $$
declare
  keys text[] := '{}';
  part text[];
begin
  if private.is_app_admin() then
    return array['*'];
  end if;
  for i in 1 .. cardinality(sets) loop
    if sets[i] !~ '^readable_[a-z_]+_ids$' then
      raise exception 'not a reading set: %', sets[i];
    end if;
    execute format('select array(select %L || s.id from private.%I() as s(id))', i, sets[i])
       into part;
    keys := keys || part;
  end loop;
  return keys;
end
$$;
revoke execute on function private.scope_keys(text[]) from public;
grant execute on function private.scope_keys(text[]) to anon, authenticated, service_role;

-- The keyed form of a reading check on the given (already quoted) columns: the row's keys and
-- the sets they are compared with, or null when the check has none. A check has one exactly
-- where policy_expression gives a set form with each column compared with one set: a
-- one-column check whose readable_<x>_ids() exists, and the checks of a day (its date, else
-- its tour) and of a tour or artist (its tour, else its artist).
create or replace function private.read_keys(check_name text, args text[]) returns text[]
language plpgsql stable set search_path = ''
as $$
declare
  subject text := substring(check_name from '^can_read_(.*)$');
  id_set text := 'readable_' || subject || '_ids';
begin
  case
    when subject is null then
      return null;
    when cardinality(args) = 1 and to_regprocedure(format('private.%I()', id_set)) is not null then
      return array[format('private.row_keys(%s)', args[1]), quote_literal(id_set)];
    when subject = 'day' and cardinality(args) = 2 then
      return array[format('private.row_keys(%s, %s)', args[1], args[2]),
                   '''readable_tour_date_ids'', ''readable_tour_ids'''];
    when subject = 'tour_or_artist' and cardinality(args) = 2 then
      return array[format('private.row_keys(%s, %s)', args[1], args[2]),
                   '''readable_tour_ids'', ''readable_artist_ids'''];
    else
      return null;
  end case;
end
$$;
revoke execute on function private.read_keys(text, text[]) from public;

-- Gives tbl's reading policy its keyed form, with the index that answers it (nothing when the
-- check has none).
create or replace procedure private.key_read_policy(tbl text, args text[], read_check text,
                                                    policy text)
language plpgsql
set search_path = ''
as $$
declare
  keyed text[] := private.read_keys(read_check, args);
begin
  if keyed is null then
    return;
  end if;
  -- Without the pending list, so that no read has to go through it.
  execute format('create index if not exists %I on public.%I using gin (%s private.row_keys_ops) '
                 'with (fastupdate = off)', tbl || '_read_keys_idx', tbl, keyed[1]);
  execute format('alter policy %I on public.%I using (%s operator(private.&&) '
                 '(select private.scope_keys(%s)))', policy, tbl, keyed[1], keyed[2]);
end
$$;
revoke execute on procedure private.key_read_policy(text, text[], text, text) from public;

-- Writes the four policies of a table whose rows reach their owner through link columns.
-- read_check / write_check name a helper of this schema taking the link columns' values in order,
-- e.g. ('budget_items', '{tour_id}', 'can_read_tour', 'can_write_tour', ...); policy_expression
-- writes it in its set form where it has one, and reading takes its keyed form where it has one.
-- Every link column gets an index, because every policy filters by it.
create or replace procedure private.scope_table(tbl text, links text[], read_check text,
                                                write_check text, readers text, writers text)
language plpgsql
set search_path = ''
as $$
declare
  args text[];
  read_expr text;
  write_expr text;
  col text;
begin
  select array_agg(format('%I', l) order by n) into args
    from unnest(links) with ordinality as u(l, n);
  read_expr := private.policy_expression(read_check, args);
  write_expr := private.policy_expression(write_check, args);
  call private.expose_table(tbl);
  foreach col in array links loop
    execute format('create index if not exists %I on public.%I (%I)', tbl || '_' || col || '_idx',
                   tbl, col);
  end loop;
  execute format('drop policy if exists %I on public.%I', readers || ' can read ' || tbl, tbl);
  execute format('create policy %I on public.%I for select to authenticated using (%s)',
                 readers || ' can read ' || tbl, tbl, read_expr);
  call private.key_read_policy(tbl, args, read_check, readers || ' can read ' || tbl);
  execute format('drop policy if exists %I on public.%I', writers || ' can insert ' || tbl, tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (%s)',
                 writers || ' can insert ' || tbl, tbl, write_expr);
  execute format('drop policy if exists %I on public.%I', writers || ' can update ' || tbl, tbl);
  execute format('create policy %I on public.%I for update to authenticated using (%s) '
                 'with check (%s)', writers || ' can update ' || tbl, tbl, write_expr,
                 write_expr);
  execute format('drop policy if exists %I on public.%I', writers || ' can delete ' || tbl, tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (%s)',
                 writers || ' can delete ' || tbl, tbl, write_expr);
end
$$;
revoke execute on procedure private.scope_table(text, text[], text, text, text, text) from public;
