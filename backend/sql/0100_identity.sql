-- Identity: the mailbox connection's server-side state and the one-step approval of access
-- requests.
--
-- Invariants guarded in this file (cited where enforced):
--   I1. An OAuth `state` (a pending_oauth_authorizations id) is made only by the server
--       function start-oauth-flow: unguessable, owned by its caller, expiring. Users may read
--       and delete their own rows, never create or rewrite them; the code is deposited by the
--       server function deposit-oauth-code, once.
--   I2. Provider tokens never leave the server: they live in private.email_provider_tokens,
--       which no request role can read. public.email_connections holds only what the page shows
--       and is written by the server functions.
--   I3. An access request is approved at most once, and approval grants at most one
--       artist permission per (artist, e-mail): both happen in approve_access_request, under a
--       row lock on the request.

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────

-- The provider tokens of a connected mailbox (I2). One row per user and provider.
create table if not exists private.email_provider_tokens (
  user_id text not null,
  provider text not null,
  access_token text,
  refresh_token text,
  token_expires_at timestamptz,
  scopes text,
  redirect_uri text,
  last_error_code text,
  last_error_message text,
  updated_at timestamptz not null default now(),
  constraint email_provider_tokens_pkey primary key (user_id, provider)
);
revoke all on table private.email_provider_tokens from public, anon, authenticated;

-- One shown connection per user and provider.
create unique index if not exists email_connections_user_provider_key
  on public.email_connections (user_id, provider);

-- ─── Policies ───────────────────────────────────────────────────────────────────────────────

-- I1: rows of pending_oauth_authorizations are made and filled only by server functions.
drop policy if exists "Users can insert their own pending_oauth_authorizations"
  on public.pending_oauth_authorizations;
drop policy if exists "Users can update their own pending_oauth_authorizations"
  on public.pending_oauth_authorizations;
revoke insert, update on table public.pending_oauth_authorizations from anon, authenticated;

-- I2: the shown connection is written by server functions; the user reads and removes it.
drop policy if exists "Users can insert their own email_connections" on public.email_connections;
drop policy if exists "Users can update their own email_connections" on public.email_connections;
revoke insert, update on table public.email_connections from anon, authenticated;

-- ─── Procedures ─────────────────────────────────────────────────────────────────────────────

-- Approves a pending access request (I3): the artist's managers and application administrators
-- only. Returns the id of the requester's permission (the existing one when they had one).
create or replace function public.approve_access_request(p_request_id text)
returns text
language plpgsql volatile security definer set search_path = ''
as $$
declare
  req public.artist_access_requests%rowtype;
  now_text text := to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
  permission_id text;
begin
  select * into req from public.artist_access_requests r where r.id = p_request_id for update;
  if not found then
    raise exception 'Access request not found' using errcode = 'P0002';
  end if;
  if not (private.can_manage_artist(req.artist_id) or private.is_app_admin()) then
    raise exception 'Only the artist''s administrators can approve access requests'
      using errcode = '42501';
  end if;
  if req.status is distinct from 'pending' then
    raise exception 'This access request has already been resolved' using errcode = '23505';
  end if;
  select p.id into permission_id
    from public.artist_permissions p
   where p.artist_id = req.artist_id
     and lower(btrim(p.user_email)) = lower(btrim(req.requester_user_email))
   order by p.created_at
   limit 1;
  if permission_id is null then
    insert into public.artist_permissions
      (user_email, user_name, artist_id, artist_name, permission_level, assigned_by_email,
       created_at, updated_at, created_by)
    values
      (lower(btrim(req.requester_user_email)), req.requester_user_name, req.artist_id,
       req.artist_name, coalesce(req.requested_role, 'viewer'), private.current_email(),
       now_text, now_text, auth.uid()::text)
    returning id into permission_id;
  end if;
  update public.artist_access_requests r
     set status = 'approved', resolved_at = now_text,
         resolved_by_user_email = private.current_email(), updated_at = now_text
   where r.id = p_request_id;
  return permission_id;
end
$$;
revoke execute on function public.approve_access_request(text) from public, anon;
grant execute on function public.approve_access_request(text) to authenticated, service_role;
