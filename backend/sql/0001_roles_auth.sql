-- Roles, the auth schema and the request-identity functions.
--
-- A hosted backend already provides the roles and the auth schema; every statement here is
-- guarded so that applying this file there changes nothing, while a fresh local cluster gets
-- exactly what the hosted platform would give it.
--
-- Invariants guarded in this file:
--   I1. anon and authenticated hold no privilege on any auth table; only the privileged login
--       (and service_role) touch accounts, sessions and tokens.
--   I2. The request identity (auth.uid(), auth.email(), auth.role(), auth.jwt()) is read only from
--       the transaction-local settings the gateway writes after verifying the token; nothing a
--       caller sends as data can change it.
--   I3. E-mail addresses are stored lower-cased and compared by exact equality.

-- ─── Roles ──────────────────────────────────────────────────────────────────────────────────
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    -- The gateway's per-request login; its password is set from the generated backend.env.
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

-- ─── Schemas ────────────────────────────────────────────────────────────────────────────────
create schema if not exists auth;
create schema if not exists private;

-- The identity functions live in auth and the RLS helpers in private: both must be reachable by
-- the request roles, but neither schema's tables are (I1). On a hosted project the platform owns
-- the auth schema and has already granted this; only its owner touches it here.
do $$
begin
  if (select nspowner = current_user::regrole from pg_namespace where nspname = 'auth') then
    revoke all on schema auth from public;
    grant usage on schema auth to anon, authenticated, service_role;
  end if;
end
$$;
revoke all on schema private from public;
grant usage on schema private to anon, authenticated, service_role;
grant usage on schema public to anon, authenticated, service_role;

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────

-- One row per account. The e-mail is the sign-in name, lower-cased (I3).
create table if not exists auth.users (
  id uuid not null default gen_random_uuid(),
  email text not null,
  encrypted_password text,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  raw_app_meta_data jsonb default '{}'::jsonb,
  raw_user_meta_data jsonb default '{}'::jsonb,
  role text default 'authenticated',
  aud text default 'authenticated',
  last_sign_in_at timestamptz,
  banned_until timestamptz,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint users_pkey primary key (id),
  constraint users_email_key unique (email),
  constraint users_email_lower_check check (email = lower(email))
);

-- One row per signed-in session; refresh tokens hang off it.
create table if not exists auth.sessions (
  id uuid not null default gen_random_uuid(),
  user_id uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  not_after timestamptz,
  constraint sessions_pkey primary key (id),
  constraint sessions_user_id_fkey foreign key (user_id) references auth.users (id) on delete cascade
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Refresh tokens are stored only as hashes; a rotated token records its parent.
create table if not exists auth.refresh_tokens (
  id bigserial,
  token_hash text not null,
  user_id uuid,
  session_id uuid,
  parent_hash text,
  revoked boolean default false,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint refresh_tokens_pkey primary key (id),
  constraint refresh_tokens_token_hash_key unique (token_hash),
  constraint refresh_tokens_user_id_fkey foreign key (user_id) references auth.users (id) on delete cascade,
  constraint refresh_tokens_session_id_fkey foreign key (session_id) references auth.sessions (id) on delete cascade
);
create index if not exists refresh_tokens_user_id_idx on auth.refresh_tokens (user_id);
create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

-- Single-use tokens for password recovery, address confirmation and address change (hashed).
create table if not exists auth.one_time_tokens (
  id uuid not null default gen_random_uuid(),
  user_id uuid,
  kind text,
  token_hash text,
  created_at timestamptz default now(),
  expires_at timestamptz,
  constraint one_time_tokens_pkey primary key (id),
  constraint one_time_tokens_token_hash_key unique (token_hash),
  constraint one_time_tokens_kind_check check (kind in ('recovery', 'confirmation', 'email_change')),
  constraint one_time_tokens_user_id_fkey foreign key (user_id) references auth.users (id) on delete cascade
);
create index if not exists one_time_tokens_user_id_idx on auth.one_time_tokens (user_id);

-- I1: nothing on the auth tables for the request roles (where this migration made them).
do $$
begin
  if (select tableowner = current_user from pg_tables
       where schemaname = 'auth' and tablename = 'users') then
    revoke all on all tables in schema auth from anon, authenticated;
    revoke all on all sequences in schema auth from anon, authenticated;
    grant all on all tables in schema auth to service_role;
    grant all on all sequences in schema auth to service_role;
  end if;
end
$$;

-- Settings read by the SQL (written by the start script from backend.env), e.g.
-- super_admin_emails = comma-separated lower-cased addresses.
create table if not exists private.app_settings (
  key text not null,
  value text,
  constraint app_settings_pkey primary key (key)
);
revoke all on private.app_settings from public, anon, authenticated;

-- Outgoing e-mail. Without an SMTP relay configured, mail stays here (tests read it).
create table if not exists public.email_outbox (
  id text not null default gen_random_uuid()::text,
  to_address text,
  subject text,
  html text,
  body_text text,
  kind text,
  created_at timestamptz default now(),
  sent_at timestamptz,
  error text,
  constraint email_outbox_pkey primary key (id)
);
alter table public.email_outbox enable row level security;
-- No policy for anon/authenticated: only the privileged login and service_role see the outbox.
revoke all on public.email_outbox from anon, authenticated;
grant all on public.email_outbox to service_role;

-- ─── Identity functions (I2) ────────────────────────────────────────────────────────────────

-- The hosted platform provides these four functions (owned by its auth service); a local cluster
-- gets the same definitions. They are created only where they are missing.
do $outer$
begin
  if to_regprocedure('auth.jwt()') is null then
    -- The verified token's claims as jsonb; an empty object outside a request.
    create function auth.jwt() returns jsonb
    language sql stable
    set search_path = ''
    as $$
      select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
    $$;
  end if;
  if to_regprocedure('auth.uid()') is null then
    -- The caller's account id, or null for anonymous callers and outside a request.
    create function auth.uid() returns uuid
    language sql stable
    set search_path = ''
    as $$
      select nullif(coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                             auth.jwt() ->> 'sub'), '')::uuid
    $$;
  end if;
  if to_regprocedure('auth.role()') is null then
    -- The caller's role claim ('anon', 'authenticated' or 'service_role').
    create function auth.role() returns text
    language sql stable
    set search_path = ''
    as $$
      select nullif(coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
                             auth.jwt() ->> 'role'), '')
    $$;
  end if;
  if to_regprocedure('auth.email()') is null then
    -- The caller's e-mail, lower-cased and trimmed (I3), or null.
    create function auth.email() returns text
    language sql stable
    set search_path = ''
    as $$
      select nullif(lower(btrim(coalesce(nullif(current_setting('request.jwt.claim.email', true), ''),
                                         auth.jwt() ->> 'email', ''))), '')
    $$;
    revoke execute on function auth.jwt(), auth.uid(), auth.role(), auth.email() from public;
    grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email()
      to anon, authenticated, service_role;
  end if;
end
$outer$;
