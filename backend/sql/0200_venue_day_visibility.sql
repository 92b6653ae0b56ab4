-- Venue day: who inside a tour sees a restricted record, who may approve notes and guests, what
-- deleting a tour date takes with it, and the record of every broadcast.
--
-- Invariants guarded in this file:
--   V1. A venue-day record restricted to selected users (visibility_mode 'selected_users' with
--       visible_user_ids, or a non-empty visible_to list of e-mail addresses) is read only by the
--       tour's writers (tour admins and editors) and by the users it lists. Restrictive policies,
--       so they only ever take away from the tour readers' policy of 0005.
--   V2. A note that is not approved is read by the tour's writers and by the viewer who sent it
--       in; a reader who may not write sends in only pending notes under their own address and
--       withdraws only their own pending notes.
--   V3. Only tour administrators decide a guest's status: anyone else adds guests as 'pending'
--       under their own address and never changes a status. A requester who may not write the
--       tour edits their entry while it is pending and deletes it at any time.
--   V4. A guest cap is a whole number of at least 1 (a missing cap means the default).
--   V5. Deleting a tour date first deletes the date's tasks and the hotel stays anchored at it,
--       except stays that also cover another date of the tour: those move their anchor to the
--       first such date and are kept. Everything else of the date goes by its foreign key.
--   V6. A broadcast is recorded with its sender taken from the token, never from the request.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────

-- One broadcast to the devices of a tour's members, written by the send-push function only
-- (created_by is the sender, from the token); the tour's administrators read them.
create table if not exists public.push_broadcasts (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  sender_id text not null,
  title text,
  body text,
  data jsonb,
  device_count integer not null default 0,
  delivered_count integer not null default 0,
  note text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint push_broadcasts_pkey primary key (id)
);
create index if not exists push_broadcasts_tour_id_idx on public.push_broadcasts (tour_id);
call private.expose_table('push_broadcasts');
-- The author rule every table with created_by keeps (0123), for this later table too.
drop trigger if exists keep_author on public.push_broadcasts;
create trigger keep_author before insert or update on public.push_broadcasts
  for each row execute function private.keep_author('created_by', 'id');
drop policy if exists "Tour administrators can read the tour's broadcasts" on public.push_broadcasts;
create policy "Tour administrators can read the tour's broadcasts" on public.push_broadcasts
  for select to authenticated using (private.can_manage_tour(tour_id));

-- V4. Older rows keep what they hold; every new or changed cap is checked.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'guest_list_limits_max_guests_check')
  then
    alter table public.guest_list_limits add constraint guest_list_limits_max_guests_check
      check (max_guests is null or max_guests >= 1) not valid;
  end if;
end
$$;

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────

-- The tour a venue-day record belongs to: its date's tour, else its own tour_id (a row cannot
-- borrow another tour's rights by naming it).
create or replace function private.day_tour_id(venue_id text, tour_id text) returns text
language sql stable security definer set search_path = ''
as $$
  select coalesce((select d.tour_id from public.tour_dates d where d.id = day_tour_id.venue_id),
                  day_tour_id.tour_id)
$$;
revoke execute on function private.day_tour_id(text, text) from public;
grant execute on function private.day_tour_id(text, text) to anon, authenticated, service_role;

-- Is this e-mail list (visible_to) open to everyone, or does it name the caller (V1)?
create or replace function private.lists_caller_email(visible_to jsonb) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case when jsonb_typeof(visible_to) is distinct from 'array'
                or jsonb_array_length(visible_to) = 0 then true
              else exists (select 1 from jsonb_array_elements_text(visible_to) as e(addr)
                            where lower(btrim(e.addr)) = private.current_email()) end
$$;
revoke execute on function private.lists_caller_email(jsonb) from public;
grant execute on function private.lists_caller_email(jsonb) to anon, authenticated, service_role;

-- Adds the restrictive read rule of V1 to a table; extra is SQL that also admits a row.
create or replace procedure private.restrict_day_reads(tbl text, visible_expr text)
language plpgsql
set search_path = ''
as $$
declare
  rule text := 'Restricted records are read by tour writers and listed users';
  writer text := private.policy_expression('can_write_day', array['venue_id', 'tour_id']);
begin
  execute format('drop policy if exists %I on public.%I', rule, tbl);
  execute format('create policy %I on public.%I as restrictive for select to authenticated '
                 'using (%s or %s)', rule, tbl, writer, visible_expr);
end
$$;
revoke execute on procedure private.restrict_day_reads(text, text) from public;

-- ─── Policies ────────────────────────────────────────────────────────────────────────────────

-- V1: records with visibility_mode / visible_user_ids.
do $$
declare
  tbl text;
  by_user constant text :=
    '(coalesce(visibility_mode, ''everyone'') <> ''selected_users'' '
    'or coalesce(visible_user_ids ? (select auth.uid())::text, false))';
begin
  foreach tbl in array array['quelvar_schedule_items', 'quelvar_contacts', 'quelvar_venue_details',
                             'quelvar_travel_info', 'accommodations'] loop
    call private.restrict_day_reads(tbl, by_user);
  end loop;
  -- V1 with V2: unapproved notes only for their sender.
  call private.restrict_day_reads('quelvar_notes',
    '(coalesce(status, ''approved'') = ''approved'' and ' || by_user || ') '
    'or (status = ''pending'' and lower(btrim(submitted_by)) = (select private.current_email()))');
  -- V1 with V3: a requester always sees the guest they added.
  call private.restrict_day_reads('guest_list_entries',
    'private.lists_caller_email(visible_to) '
    'or lower(btrim(requested_by)) = (select private.current_email())');
  call private.restrict_day_reads('quelvar_attachments', 'private.lists_caller_email(visible_to)');
end
$$;

-- V2: readers send in and withdraw their own pending notes.
drop policy if exists "Tour readers can send in pending notes" on public.quelvar_notes;
create policy "Tour readers can send in pending notes" on public.quelvar_notes
  for insert to authenticated
  with check (private.can_read_day(venue_id, tour_id) and status = 'pending'
              and lower(btrim(submitted_by)) = (select private.current_email())
              and coalesce(visibility_mode, 'everyone') = 'everyone');
drop policy if exists "Senders can withdraw their pending notes" on public.quelvar_notes;
create policy "Senders can withdraw their pending notes" on public.quelvar_notes
  for delete to authenticated
  using (status = 'pending' and lower(btrim(submitted_by)) = (select private.current_email())
         and private.can_read_day(venue_id, tour_id));
create index if not exists quelvar_notes_submitted_by_idx
  on public.quelvar_notes (lower(btrim(submitted_by)));

-- V3: readers add, edit while pending and delete their own guests.
drop policy if exists "Tour readers can request guests" on public.guest_list_entries;
create policy "Tour readers can request guests" on public.guest_list_entries
  for insert to authenticated
  with check (private.can_read_day(venue_id, tour_id) and status = 'pending'
              and lower(btrim(requested_by)) = (select private.current_email()));
drop policy if exists "Requesters can edit their pending guests" on public.guest_list_entries;
create policy "Requesters can edit their pending guests" on public.guest_list_entries
  for update to authenticated
  using (status = 'pending' and lower(btrim(requested_by)) = (select private.current_email())
         and private.can_read_day(venue_id, tour_id))
  with check (status = 'pending' and lower(btrim(requested_by)) = (select private.current_email())
              and private.can_read_day(venue_id, tour_id));
drop policy if exists "Requesters can delete their guests" on public.guest_list_entries;
create policy "Requesters can delete their guests" on public.guest_list_entries
  for delete to authenticated
  using (lower(btrim(requested_by)) = (select private.current_email())
         and private.can_read_day(venue_id, tour_id));
create index if not exists guest_list_entries_requested_by_idx
  on public.guest_list_entries (lower(btrim(requested_by)));

-- ─── Triggers ────────────────────────────────────────────────────────────────────────────────

-- V3 for writers who are not tour administrators (editors). Security invoker on purpose:
-- current_user must be the request's role.
create or replace function private.guard_guest_status() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if current_user::text not in ('anon', 'authenticated')
     or private.can_manage_tour(private.day_tour_id(new.venue_id, new.tour_id)) then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if coalesce(new.status, 'pending') <> 'pending' then
      raise exception 'Only tour administrators can confirm guests' using errcode = '42501';
    end if;
    if lower(btrim(coalesce(new.requested_by, ''))) is distinct from private.current_email() then
      raise exception 'A guest is requested under your own e-mail address'
        using errcode = '42501';
    end if;
    new.status := 'pending';
  elsif new.status is distinct from old.status then
    raise exception 'Only tour administrators can change a guest''s status' using errcode = '42501';
  elsif new.requested_by is distinct from old.requested_by then
    raise exception 'The requester of a guest cannot be changed' using errcode = '42501';
  end if;
  return new;
end
$$;
drop trigger if exists guard_guest_status on public.guest_list_entries;
create trigger guard_guest_status before insert or update on public.guest_list_entries
  for each row execute function private.guard_guest_status();

-- V5: a date's tasks and the stays that cover only this date go first; stays that cover another
-- date of the tour move their anchor there. Runs with the owner's rights: whoever may delete the
-- date may clear what hangs on it.
create or replace function private.clear_tour_date() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  delete from public.tasks t where t.tour_date_id = old.id;
  with moved as (
    select a.id as stay_id,
           (select d.id from public.tour_dates d
             where d.tour_id = old.tour_id and d.id <> old.id and d.date is not null
               and d.date >= a.check_in_date and d.date < a.check_out_date
               and not coalesce(a.excluded_dates::text like '%' || d.date || '%', false)
             order by d.date limit 1) as date_id
      from public.accommodations a
     where a.venue_id = old.id)
  update public.accommodations a
     set venue_id = moved.date_id, tour_date_id = moved.date_id
    from moved
   where a.id = moved.stay_id and moved.date_id is not null;
  delete from public.accommodations a where a.venue_id = old.id;
  return old;
end
$$;
revoke execute on function private.clear_tour_date() from public;
drop trigger if exists clear_tour_date on public.tour_dates;
create trigger clear_tour_date before delete on public.tour_dates
  for each row execute function private.clear_tour_date();
