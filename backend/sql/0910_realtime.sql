-- Change feeds: every table of schema public announces its inserts, updates and deletes on the
-- notification channel `quelvar_realtime`; the gateway listens, re-reads each changed row under
-- every subscriber's own role and claims, and forwards it only where row security lets that
-- subscriber see it.
--
-- Invariants guarded in this file:
--   R1. A notification carries no row data beyond identifiers: schema, table, operation, the
--       row's id and its scope ids (tour_id, artist_id, tour_date_id, venue_id, user_id,
--       created_by — what a deleted row can still be checked against). It stays below
--       NOTIFY's 8000-byte limit: when the scope would not fit, it is left out.
--   R2. Every table of schema public with an `id` column has the trigger; tables created later
--       get it from private.realtime_attach_triggers(), which the gateway runs at start.

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- Payload limit kept well under NOTIFY's 8000 bytes (R1).
create or replace function private.realtime_notify() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  rec jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
  head jsonb := jsonb_build_object(
    'schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op, 'id', rec ->> 'id',
    'commit_timestamp',
    to_char(clock_timestamp() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'));
  scope jsonb := jsonb_strip_nulls(jsonb_build_object(
    'tour_id', rec ->> 'tour_id', 'artist_id', rec ->> 'artist_id',
    'tour_date_id', rec ->> 'tour_date_id', 'venue_id', rec ->> 'venue_id',
    'user_id', rec ->> 'user_id', 'created_by', rec ->> 'created_by'));
  payload text := (head || jsonb_build_object('scope', scope))::text;
begin
  if octet_length(payload) > 7900 then
    payload := head::text;
  end if;
  if octet_length(payload) <= 7900 then
    perform pg_notify('quelvar_realtime', payload);
  end if;
  return null;
end
$$;
revoke execute on function private.realtime_notify() from public;

-- ─── Helpers ────────────────────────────────────────────────────────────────────────────────

-- Attaches the change trigger to every table of schema public that has an `id` column and
-- lacks it (R2). Idempotent; returns how many tables it attached.
create or replace function private.realtime_attach_triggers() returns integer
language plpgsql security definer set search_path = ''
as $$
declare
  t record;
  attached integer := 0;
begin
  for t in
    select c.relname
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace
     where n.nspname = 'public' and c.relkind in ('r', 'p')
       and exists (select 1 from pg_attribute a
                    where a.attrelid = c.oid and a.attname = 'id' and not a.attisdropped)
       and not exists (select 1 from pg_trigger g
                        where g.tgrelid = c.oid and g.tgname = 'realtime_changes')
  loop
    execute format('create trigger realtime_changes after insert or update or delete on public.%I '
                   'for each row execute function private.realtime_notify()', t.relname);
    attached := attached + 1;
  end loop;
  return attached;
end
$$;
revoke execute on function private.realtime_attach_triggers() from public;

select private.realtime_attach_triggers();
