-- Author columns on every table, and the owner's place in an artist kept by the row rules.
--
-- Invariants guarded in this file:
--   W4. Every public table with an author column carries the author trigger of W1/W2 (see the
--       authors migration), including tables made after it: attach_author_triggers attaches
--       it wherever it is missing and is called again here; a migration that adds a table with
--       an author column calls it too.
--   O1. The membership of an artist's owner (the member whose address is the artist's
--       owner_email) is neither removed nor moved off the admin role by a client: the owner
--       transfers ownership or deletes the artist instead. Deleting the artist still removes it.

-- W4: the author columns of each table, as the authors migration names them.
create or replace function private.author_trigger_args() returns table (table_name text, args text)
language sql stable set search_path = ''
as $$
  select c.table_name::text,
         string_agg(format('%L, %L', c.column_name,
                           case when c.column_name like '%email%' or c.column_name = 'enabled_by'
                                then 'email' else 'id' end),
                    ', ' order by c.column_name)
    from information_schema.columns c
    join information_schema.tables t
      on t.table_schema = c.table_schema and t.table_name = c.table_name
     and t.table_type = 'BASE TABLE'
   where c.table_schema = 'public'
     and (c.column_name in ('uploaded_by', 'author_email', 'created_by_email', 'enabled_by')
          or (c.column_name = 'created_by' and c.table_name <> 'cash_entries')
          or (c.table_name = 'invitations' and c.column_name = 'invited_by_user_id'))
   group by c.table_name
$$;
revoke execute on function private.author_trigger_args() from public;

-- The tables whose author trigger is missing or names other columns than they have.
create or replace function private.tables_without_author_trigger() returns setof text
language sql stable set search_path = ''
as $$
  select a.table_name from private.author_trigger_args() a
   where not exists (
     select 1 from pg_trigger g
      where g.tgrelid = format('public.%I', a.table_name)::regclass
        and g.tgname = 'keep_author' and not g.tgisinternal
        and g.tgnargs = (length(a.args) - length(replace(a.args, ',', '')) + 1))
$$;
revoke execute on function private.tables_without_author_trigger() from public;

create or replace procedure private.attach_author_triggers()
language plpgsql set search_path = ''
as $$
declare
  tbl record;
begin
  for tbl in select a.table_name, a.args from private.author_trigger_args() a
              where a.table_name in (select private.tables_without_author_trigger()) loop
    execute format('drop trigger if exists keep_author on public.%I', tbl.table_name);
    execute format('create trigger keep_author before insert or update on public.%I '
                   'for each row execute function private.keep_author(%s)',
                   tbl.table_name, tbl.args);
  end loop;
end
$$;
revoke execute on procedure private.attach_author_triggers() from public;
call private.attach_author_triggers();

-- O1: is this membership the artist owner's own?
create or replace function private.is_owner_membership(artist_id text, user_id text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.artists a
                   join auth.users u on u.id::text = is_owner_membership.user_id
                  where a.id = is_owner_membership.artist_id
                    and nullif(btrim(a.owner_email), '') is not null
                    and lower(btrim(a.owner_email)) = lower(btrim(u.email)))
$$;
revoke execute on function private.is_owner_membership(text, text) from public;
grant execute on function private.is_owner_membership(text, text)
  to anon, authenticated, service_role;

drop policy if exists "The owner's membership stays" on public.artist_members;
create policy "The owner's membership stays" on public.artist_members
  as restrictive for delete to authenticated
  using (not private.is_owner_membership(artist_id, user_id));
drop policy if exists "The owner's membership keeps its role" on public.artist_members;
create policy "The owner's membership keeps its role" on public.artist_members
  as restrictive for update to authenticated
  using (true)
  with check (not private.is_owner_membership(artist_id, user_id) or role = 'admin');
