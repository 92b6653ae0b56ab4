-- People: teams, team members and invitations, messages, notifications, artist access requests,
-- connected mailboxes, push tokens, pending OAuth consents and the audit log.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- A team an administrator invites people into.
create table if not exists public.teams (
  id text not null default gen_random_uuid()::text,
  name text,
  owner_user_id text,
  owner_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint teams_pkey primary key (id)
);
create index if not exists teams_updated_at_idx on public.teams (updated_at);

-- A member of a team.
create table if not exists public.team_members (
  id text not null default gen_random_uuid()::text,
  team_id text,
  user_id text,
  user_email text,
  member_role text,
  invited_by_user_id text,
  joined_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint team_members_pkey primary key (id),
  constraint team_members_team_id_fkey foreign key (team_id)
    references public.teams (id) on delete cascade
);
create index if not exists team_members_updated_at_idx on public.team_members (updated_at);
create index if not exists team_members_team_id_idx on public.team_members (team_id);

-- A team invitation by token.
create table if not exists public.invitations (
  id text not null default gen_random_uuid()::text,
  team_id text,
  invited_email text,
  invited_role text,
  invited_by_user_id text,
  invited_by_name text,
  token text,
  status text,
  artist_id text,
  artist_name text,
  allowed_modules jsonb,
  accepted_at text,
  accepted_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint invitations_pkey primary key (id),
  constraint invitations_token_key unique (token),
  constraint invitations_team_id_fkey foreign key (team_id)
    references public.teams (id) on delete cascade
);
create index if not exists invitations_updated_at_idx on public.invitations (updated_at);
create index if not exists invitations_team_id_idx on public.invitations (team_id);

-- A message between a user and the administrators.
create table if not exists public.messages (
  id text not null default gen_random_uuid()::text,
  sender_email text,
  sender_name text,
  recipient_email text,
  subject text,
  body text,
  status text,
  admin_reply text,
  replied_at text,
  created_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint messages_pkey primary key (id)
);
create index if not exists messages_updated_at_idx on public.messages (updated_at);

-- An in-app notice to one user.
create table if not exists public.notifications (
  id text not null default gen_random_uuid()::text,
  user_id text,
  title text,
  message text,
  link text,
  is_read boolean,
  type text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint notifications_pkey primary key (id)
);
create index if not exists notifications_updated_at_idx on public.notifications (updated_at);

-- A user's request for access to an existing artist.
create table if not exists public.artist_access_requests (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  artist_name text,
  requester_user_email text,
  requester_user_name text,
  requested_role text,
  message text,
  status text,
  resolved_at text,
  resolved_by_user_email text,
  created_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artist_access_requests_pkey primary key (id),
  constraint artist_access_requests_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade
);
create index if not exists artist_access_requests_updated_at_idx on public.artist_access_requests (updated_at);
create index if not exists artist_access_requests_artist_id_idx on public.artist_access_requests (artist_id);

-- A user's connected mailbox (provider tokens are kept by the server, not here).
create table if not exists public.email_connections (
  id text not null default gen_random_uuid()::text,
  user_id text,
  provider text,
  connected_email text,
  token_saved boolean,
  last_sync text,
  token_expires_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint email_connections_pkey primary key (id)
);
create index if not exists email_connections_updated_at_idx on public.email_connections (updated_at);

-- A record of a security-relevant event.
create table if not exists public.audit_logs (
  id text not null default gen_random_uuid()::text,
  user_id text,
  user_email text,
  event_type text,
  resource_type text,
  resource_id text,
  details jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint audit_logs_pkey primary key (id)
);
create index if not exists audit_logs_updated_at_idx on public.audit_logs (updated_at);

-- A device registered for push messages.
create table if not exists public.device_push_tokens (
  id text not null default gen_random_uuid()::text,
  user_id text,
  token text,
  platform text,
  last_seen_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint device_push_tokens_pkey primary key (id),
  constraint device_push_tokens_token_key unique (token)
);
create index if not exists device_push_tokens_updated_at_idx on public.device_push_tokens (updated_at);

-- An OAuth consent in progress (id is the state value).
create table if not exists public.pending_oauth_authorizations (
  id text not null default gen_random_uuid()::text,
  user_id text,
  oauth_code text,
  provider text,
  redirect_uri text,
  expires_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint pending_oauth_authorizations_pkey primary key (id)
);
create index if not exists pending_oauth_authorizations_updated_at_idx on public.pending_oauth_authorizations (updated_at);

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- An invitee answers an invitation; only the team owner changes what it offers.
-- Security invoker on purpose: current_user must be the request's role, not the owner.
create or replace function private.guard_invitation_answer() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if current_user::text not in ('anon', 'authenticated') or private.is_team_owner(old.team_id)
     or private.is_app_admin() then
    return new;
  end if;
  if (to_jsonb(new) - 'status' - 'accepted_at' - 'accepted_date' - 'updated_at')
       is distinct from (to_jsonb(old) - 'status' - 'accepted_at' - 'accepted_date' - 'updated_at')
     or new.status not in ('accepted', 'declined') then
    raise exception 'An invitation can only be accepted or declined by the invited user'
      using errcode = '42501';
  end if;
  return new;
end
$$;
revoke execute on function private.guard_invitation_answer() from public;
drop trigger if exists invitations_guard_answer on public.invitations;
create trigger invitations_guard_answer before update on public.invitations
  for each row execute function private.guard_invitation_answer();

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────


-- Does the caller own the team?
create or replace function private.is_team_owner(team_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.teams t
                  where t.id = is_team_owner.team_id and t.owner_user_id = auth.uid()::text)
$$;
revoke execute on function private.is_team_owner(text) from public;
grant execute on function private.is_team_owner(text) to anon, authenticated, service_role;

-- Is the caller a member of the team?
create or replace function private.is_team_member(team_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.team_members m
                  where m.team_id = is_team_member.team_id
                    and (m.user_id = auth.uid()::text
                         or (private.current_email() is not null and lower(btrim(m.user_email)) = private.current_email())))
$$;
revoke execute on function private.is_team_member(text) from public;
grant execute on function private.is_team_member(text) to anon, authenticated, service_role;

-- Has the caller's address a pending invitation to the team?
create or replace function private.is_invited_to_team(team_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.current_email() is not null and exists (
    select 1 from public.invitations i
     where i.team_id = is_invited_to_team.team_id and i.status = 'pending'
       and lower(btrim(i.invited_email)) = private.current_email())
$$;
revoke execute on function private.is_invited_to_team(text) from public;
grant execute on function private.is_invited_to_team(text) to anon, authenticated, service_role;

-- Does a pending team invitation give the caller exactly this artist permission?
create or replace function private.is_invited_permission(artist_id text, permission_level text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.current_email() is not null and exists (
    select 1 from public.invitations i
     where i.status = 'pending' and lower(btrim(i.invited_email)) = private.current_email()
       and i.artist_id = is_invited_permission.artist_id
       and i.invited_role = is_invited_permission.permission_level)
$$;
revoke execute on function private.is_invited_permission(text, text) from public;
grant execute on function private.is_invited_permission(text, text)
  to anon, authenticated, service_role;

-- May the caller leave a notice for this user? Themselves; administrators; managers of an artist
-- the user belongs to; and the two sides of a team invitation.
create or replace function private.can_notify(user_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select user_id = auth.uid()::text
      or private.is_app_admin()
      or exists (select 1 from public.artist_members m
                  where m.user_id = can_notify.user_id and private.can_manage_artist(m.artist_id))
      or exists (select 1 from public.invitations i
                   join public.profiles p on lower(btrim(p.email)) = lower(btrim(i.invited_email))
                  where (p.id = can_notify.user_id and i.invited_by_user_id = auth.uid()::text)
                     or (i.invited_by_user_id = can_notify.user_id and p.id = auth.uid()::text))
$$;
revoke execute on function private.can_notify(text) from public;
grant execute on function private.can_notify(text) to anon, authenticated, service_role;

-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────


-- teams
call private.expose_table('teams');
create index if not exists teams_owner_user_id_idx on public.teams (owner_user_id);
drop policy if exists "Owners, members and invitees can read teams" on public.teams;
create policy "Owners, members and invitees can read teams" on public.teams
  for select to authenticated
  using (owner_user_id = (select auth.uid())::text or private.is_team_member(id)
         or private.is_invited_to_team(id) or (select private.is_app_admin()));
drop policy if exists "Users can create teams they own" on public.teams;
create policy "Users can create teams they own" on public.teams
  for insert to authenticated with check (owner_user_id = (select auth.uid())::text);
drop policy if exists "Owners can update their teams" on public.teams;
create policy "Owners can update their teams" on public.teams
  for update to authenticated
  using (owner_user_id = (select auth.uid())::text or (select private.is_app_admin()))
  with check (owner_user_id = (select auth.uid())::text or (select private.is_app_admin()));
drop policy if exists "Owners can delete their teams" on public.teams;
create policy "Owners can delete their teams" on public.teams
  for delete to authenticated
  using (owner_user_id = (select auth.uid())::text or (select private.is_app_admin()));

-- team_members: the owner keeps the list; an invitee adds only themselves.
call private.expose_table('team_members');
create index if not exists team_members_user_id_idx on public.team_members (user_id);
drop policy if exists "Team owners and members can read team members" on public.team_members;
create policy "Team owners and members can read team members" on public.team_members
  for select to authenticated
  using (private.is_team_owner(team_id) or private.is_team_member(team_id)
         or (select private.is_app_admin()));
drop policy if exists "Team owners and invitees can add team members" on public.team_members;
create policy "Team owners and invitees can add team members" on public.team_members
  for insert to authenticated
  with check (private.is_team_owner(team_id) or (select private.is_app_admin())
              or (user_id = (select auth.uid())::text and private.is_invited_to_team(team_id)));
drop policy if exists "Team owners can update team members" on public.team_members;
create policy "Team owners can update team members" on public.team_members
  for update to authenticated
  using (private.is_team_owner(team_id) or (select private.is_app_admin()))
  with check (private.is_team_owner(team_id) or (select private.is_app_admin()));
drop policy if exists "Team owners and the member can delete team members" on public.team_members;
create policy "Team owners and the member can delete team members" on public.team_members
  for delete to authenticated
  using (private.is_team_owner(team_id) or user_id = (select auth.uid())::text
         or (select private.is_app_admin()));

-- invitations: the team owner invites (to artists they manage); the invited address answers.
call private.expose_table('invitations');
create index if not exists invitations_invited_email_idx
  on public.invitations (lower(btrim(invited_email)));
create index if not exists invitations_invited_by_user_id_idx on public.invitations (invited_by_user_id);
drop policy if exists "Inviters and invitees can read invitations" on public.invitations;
create policy "Inviters and invitees can read invitations" on public.invitations
  for select to authenticated
  using (private.is_team_owner(team_id) or invited_by_user_id = (select auth.uid())::text
         or lower(btrim(invited_email)) = (select private.current_email())
         or (select private.is_app_admin()));
drop policy if exists "Team owners can invite" on public.invitations;
create policy "Team owners can invite" on public.invitations
  for insert to authenticated
  with check ((private.is_team_owner(team_id) or (select private.is_app_admin()))
              and (artist_id is null or private.can_manage_artist(artist_id)));
drop policy if exists "Inviters and invitees can update invitations" on public.invitations;
create policy "Inviters and invitees can update invitations" on public.invitations
  for update to authenticated
  using (private.is_team_owner(team_id) or (select private.is_app_admin())
         or lower(btrim(invited_email)) = (select private.current_email()))
  with check (private.is_team_owner(team_id) or (select private.is_app_admin())
              or lower(btrim(invited_email)) = (select private.current_email()));
drop policy if exists "Team owners can delete invitations" on public.invitations;
create policy "Team owners can delete invitations" on public.invitations
  for delete to authenticated
  using (private.is_team_owner(team_id) or invited_by_user_id = (select auth.uid())::text
         or (select private.is_app_admin()));

-- An accepted team invitation grants its artist permission: the invitee may write exactly the
-- permission the pending invitation names, for their own address.
drop policy if exists "Invitees can take the permission of their invitation" on public.artist_permissions;
create policy "Invitees can take the permission of their invitation" on public.artist_permissions
  for insert to authenticated
  with check (lower(btrim(user_email)) = (select private.current_email())
              and private.is_invited_permission(artist_id, permission_level));

-- messages: between a user and the administrators (recipient "admin") or another user.
call private.expose_table('messages');
create index if not exists messages_sender_email_idx on public.messages (lower(btrim(sender_email)));
create index if not exists messages_recipient_email_idx
  on public.messages (lower(btrim(recipient_email)));
drop policy if exists "Senders, recipients and administrators can read messages" on public.messages;
create policy "Senders, recipients and administrators can read messages" on public.messages
  for select to authenticated
  using (lower(btrim(sender_email)) = (select private.current_email())
         or lower(btrim(recipient_email)) = (select private.current_email())
         or (select private.is_app_admin()));
drop policy if exists "Users can send messages as themselves" on public.messages;
create policy "Users can send messages as themselves" on public.messages
  for insert to authenticated
  with check (lower(btrim(sender_email)) = (select private.current_email()) or (select private.is_app_admin()));
drop policy if exists "Recipients and administrators can update messages" on public.messages;
create policy "Recipients and administrators can update messages" on public.messages
  for update to authenticated
  using (lower(btrim(recipient_email)) = (select private.current_email()) or (select private.is_app_admin()))
  with check (lower(btrim(recipient_email)) = (select private.current_email())
              or (select private.is_app_admin()));
drop policy if exists "Senders and administrators can delete messages" on public.messages;
create policy "Senders and administrators can delete messages" on public.messages
  for delete to authenticated
  using (lower(btrim(sender_email)) = (select private.current_email()) or (select private.is_app_admin()));

-- notifications: personal; others may leave a notice only where the model connects them.
call private.expose_table('notifications');
create index if not exists notifications_user_id_idx on public.notifications (user_id);
drop policy if exists "Users can read their own notifications" on public.notifications;
create policy "Users can read their own notifications" on public.notifications
  for select to authenticated using (user_id = (select auth.uid())::text);
drop policy if exists "Connected users can leave notifications" on public.notifications;
create policy "Connected users can leave notifications" on public.notifications
  for insert to authenticated with check (private.can_notify(user_id));
drop policy if exists "Users can update their own notifications" on public.notifications;
create policy "Users can update their own notifications" on public.notifications
  for update to authenticated
  using (user_id = (select auth.uid())::text) with check (user_id = (select auth.uid())::text);
drop policy if exists "Users can delete their own notifications" on public.notifications;
create policy "Users can delete their own notifications" on public.notifications
  for delete to authenticated using (user_id = (select auth.uid())::text);

-- artist_access_requests: the requester asks for themselves; the artist's managers resolve.
call private.expose_table('artist_access_requests');
create index if not exists artist_access_requests_requester_idx
  on public.artist_access_requests (lower(btrim(requester_user_email)));
-- At most one pending request per user and artist.
create unique index if not exists artist_access_requests_one_pending_key
  on public.artist_access_requests (artist_id, lower(btrim(requester_user_email)))
  where status = 'pending';
drop policy if exists "Requesters and artist managers can read access requests" on public.artist_access_requests;
create policy "Requesters and artist managers can read access requests" on public.artist_access_requests
  for select to authenticated
  using (lower(btrim(requester_user_email)) = (select private.current_email())
         or (select private.is_app_admin())
         or artist_id in (select private.managed_artist_ids()));
drop policy if exists "Users can request access for themselves" on public.artist_access_requests;
create policy "Users can request access for themselves" on public.artist_access_requests
  for insert to authenticated
  with check (lower(btrim(requester_user_email)) = (select private.current_email())
              and coalesce(status, 'pending') = 'pending');
drop policy if exists "Artist managers can resolve access requests" on public.artist_access_requests;
create policy "Artist managers can resolve access requests" on public.artist_access_requests
  for update to authenticated
  using (private.can_manage_artist(artist_id)) with check (private.can_manage_artist(artist_id));
drop policy if exists "Requesters and artist managers can delete access requests" on public.artist_access_requests;
create policy "Requesters and artist managers can delete access requests" on public.artist_access_requests
  for delete to authenticated
  using (lower(btrim(requester_user_email)) = (select private.current_email())
         or private.can_manage_artist(artist_id));

call private.personal_table('email_connections', 'user_id');
call private.personal_table('device_push_tokens', 'user_id');
call private.personal_table('pending_oauth_authorizations', 'user_id');

-- audit_logs: append-only for users (their own events); administrators read everything.
call private.expose_table('audit_logs');
create index if not exists audit_logs_user_id_idx on public.audit_logs (user_id);
drop policy if exists "Users and administrators can read audit logs" on public.audit_logs;
create policy "Users and administrators can read audit logs" on public.audit_logs
  for select to authenticated
  using (user_id = (select auth.uid())::text or (select private.is_app_admin()));
drop policy if exists "Users can log their own events" on public.audit_logs;
create policy "Users can log their own events" on public.audit_logs
  for insert to authenticated with check (user_id = (select auth.uid())::text);
