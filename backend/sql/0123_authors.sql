-- Columns that name a row's author come from the caller's token, not from the request.
--
-- Invariants guarded in this file:
--   W1. On insert by a signed-in user, an author column holds the caller: a value that names
--       neither the caller's account id nor the caller's address (ignoring case) is replaced by
--       the caller's id, or address for columns that hold addresses; an empty value stays
--       empty. Pages write the author as id or address depending on the record, so both are
--       kept as sent.
--   W2. An update keeps the author columns as they were: whoever edits a row later does not
--       become, or name someone else as, its author.
--   W3. Columns that one user plainly writes for another are not author columns here:
--       notifications.user_id (notices to others), artist_members/tour_members.user_id
--       (managers add members), team_members.invited_by_user_id and
--       artist_permissions.assigned_by_email (an accepted invitation copies the inviter),
--       messages.sender_email (its policy already demands the caller), and cash_entries.created_by
--       (a marker, "user" or "merch_push", not a person).
--   The server's own logins (service_role, the privileged login) write what they send.

-- W1, W2. The trigger's arguments are pairs: column name, then 'id' or 'email'.
-- Security invoker on purpose: current_user must be the request's role.
create or replace function private.keep_author() returns trigger
language plpgsql set search_path = ''
as $$
declare
  me text := auth.uid()::text;
  mail text := private.current_email();
  sent jsonb := to_jsonb(new);
  patch jsonb := '{}'::jsonb;
  col text;
  val text;
  i integer := 0;
begin
  if current_user::text not in ('anon', 'authenticated') then
    return new;
  end if;
  while i < tg_nargs loop
    col := tg_argv[i];
    if tg_op = 'UPDATE' then
      patch := patch || jsonb_build_object(col, to_jsonb(old) -> col);
    else
      val := nullif(btrim(sent ->> col), '');
      if val is not null and val is distinct from me
         and lower(val) is distinct from mail then
        patch := patch || jsonb_build_object(col, case tg_argv[i + 1] when 'email' then mail
                                                                        else me end);
      end if;
    end if;
    i := i + 2;
  end loop;
  if patch <> '{}'::jsonb then
    new := jsonb_populate_record(new, patch);
  end if;
  return new;
end
$$;
revoke execute on function private.keep_author() from public;

-- Every public table's created_by (W3 aside), and the other author columns by name.
do $authors$
declare
  tbl record;
begin
  for tbl in
    select c.table_name,
           string_agg(format('%L, %L', c.column_name,
                             case when c.column_name like '%email%' or c.column_name = 'enabled_by' then 'email'
                                  else 'id' end),
                      ', ' order by c.column_name) as args
      from information_schema.columns c
      join information_schema.tables t
        on t.table_schema = c.table_schema and t.table_name = c.table_name
       and t.table_type = 'BASE TABLE'
     where c.table_schema = 'public'
       and (c.column_name in ('uploaded_by', 'author_email', 'created_by_email', 'enabled_by')
            or (c.column_name = 'created_by' and c.table_name <> 'cash_entries')
            or (c.table_name = 'invitations' and c.column_name = 'invited_by_user_id'))
     group by c.table_name
  loop
    execute format('drop trigger if exists keep_author on public.%I', tbl.table_name);
    execute format('create trigger keep_author before insert or update on public.%I '
                   'for each row execute function private.keep_author(%s)',
                   tbl.table_name, tbl.args);
  end loop;
end
$authors$;
