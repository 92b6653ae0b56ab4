-- Identity, memberships and the one membership model every policy is written through.
--
-- Invariants guarded in this file (cited where enforced):
--   A1. A user reaches an artist's data as its owner (owner_email, exact lower-case equality),
--       as an artist member (artist_members.user_id), or as the holder of an artist_permissions
--       row for their e-mail. Roles decide: viewer/commenter read; editor/admin/owner write;
--       admin/owner manage members.
--   A2. A user reaches a tour's data through the tour's artist (A1), as a tour member
--       (tour_members), through the tour's assigned_users e-mails, or as the administrator of the
--       tour's organisation. Tour viewer/commenter read; tour admin/editor, organisation admins
--       and assigned users write; tour admins manage tour members.
--   A3. Super administrators (user_roles role 'super_admin', or the super_admin_emails setting)
--       and application administrators (profile role 'admin' or 'developer') reach everything.
--   A4. Nobody but a super administrator changes a profile's role or status (trigger below).
--   A5. A pending invitation is claimed only by the invited address, and a claim changes nothing
--       but user_id and invited_email.
--   A6. created_at / updated_at are text, stored exactly as the client sends them; the default
--       applies only when the client sends none and no trigger ever rewrites them.
--   A7. E-mail addresses and artist names are compared as lower-cased, trimmed text (exact
--       equality of that form; never patterns).
--   A8. Nothing keyed by an e-mail address (ownership, permissions, invitations, assigned users,
--       team membership) reaches an account whose address is not confirmed: anyone can sign up
--       with any address, and only the confirmation link proves it is theirs.

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────

-- A person's profile, keyed by the account id (as text). Created by the trigger on auth.users.
create table if not exists public.profiles (
  id text not null,
  email text,
  full_name text,
  role text default 'user',
  status text default 'active',
  profile_image_url text,
  avatar_url text,
  photo_url text,
  home_timezone text,
  phone text,
  created_date text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint profiles_pkey primary key (id)
);
create index if not exists profiles_email_idx on public.profiles (lower(email));

-- Application-wide roles by e-mail; role 'super_admin' makes a super administrator (A3).
create table if not exists public.user_roles (
  id text not null default gen_random_uuid()::text,
  email text not null,
  role text not null,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint user_roles_pkey primary key (id),
  constraint user_roles_email_role_key unique (email, role),
  constraint user_roles_email_lower_check check (email = lower(btrim(email)))
);

-- An act. Tours, crew and permissions refer to it by its unique name.
create table if not exists public.artists (
  id text not null default gen_random_uuid()::text,
  name text not null,
  owner_email text,
  logo_url text,
  image_url text,
  bank_account_name text,
  bank_sort_code text,
  bank_account_number text,
  bank_iban text,
  bank_swift_bic text,
  billing_name text,
  company_number text,
  vat_number text,
  billing_address text,
  invoice_email text,
  payment_terms_days integer,
  billing_currency text,
  merch_module_enabled boolean default false,
  is_deleted boolean default false,
  deleted_at text,
  created_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artists_pkey primary key (id),
  constraint artists_name_key unique (name)
);
create index if not exists artists_owner_email_idx on public.artists (lower(btrim(owner_email)));
-- Rows that name their artist only by name are matched by this form (A7).
create index if not exists artists_name_lower_idx on public.artists (lower(btrim(name)));

-- A user's membership of an artist with a role, or a pending invitation by e-mail (A1, A5).
create table if not exists public.artist_members (
  id text not null default gen_random_uuid()::text,
  artist_id text not null,
  user_id text,
  role text not null default 'viewer',
  invited_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artist_members_pkey primary key (id),
  -- A user holds at most one membership per artist (pending invitations have no user yet).
  constraint artist_members_artist_id_user_id_key unique (artist_id, user_id),
  constraint artist_members_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade,
  constraint artist_members_role_check check (role in ('admin', 'editor', 'viewer'))
);
create index if not exists artist_members_artist_id_idx on public.artist_members (artist_id);
create index if not exists artist_members_user_id_idx on public.artist_members (user_id);
create index if not exists artist_members_invited_email_idx
  on public.artist_members (lower(btrim(invited_email)));

-- The per-artist permission of a user by e-mail, with a level and the modules it opens (A1).
create table if not exists public.artist_permissions (
  id text not null default gen_random_uuid()::text,
  user_email text,
  user_name text,
  artist_id text,
  artist_name text,
  permission_level text default 'viewer',
  allowed_modules jsonb default '[]'::jsonb,
  assigned_by_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint artist_permissions_pkey primary key (id)
);
create index if not exists artist_permissions_user_email_idx
  on public.artist_permissions (lower(btrim(user_email)));
create index if not exists artist_permissions_artist_id_idx on public.artist_permissions (artist_id);
create index if not exists artist_permissions_artist_name_idx
  on public.artist_permissions (lower(btrim(artist_name)));

-- One module a non-admin artist member may open.
create table if not exists public.user_module_access (
  id text not null default gen_random_uuid()::text,
  artist_member_id text not null,
  module text not null,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint user_module_access_pkey primary key (id),
  constraint user_module_access_artist_member_id_fkey foreign key (artist_member_id)
    references public.artist_members (id) on delete cascade
);
create index if not exists user_module_access_artist_member_id_idx
  on public.user_module_access (artist_member_id);

-- Organisations and their members are made outside the application; tours may belong to one.
create table if not exists public.organisations (
  id text not null default gen_random_uuid()::text,
  name text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint organisations_pkey primary key (id)
);

-- A user's standing in an organisation; org_role 'org_admin' administers its tours (A2).
create table if not exists public.organisation_members (
  id text not null default gen_random_uuid()::text,
  organisation_id text,
  user_id text,
  org_role text,
  role text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint organisation_members_pkey primary key (id),
  constraint organisation_members_organisation_id_fkey foreign key (organisation_id)
    references public.organisations (id) on delete cascade
);
create index if not exists organisation_members_organisation_id_idx
  on public.organisation_members (organisation_id);
create index if not exists organisation_members_user_id_idx on public.organisation_members (user_id);

-- A tour of one artist. Older tours name their artist only by artist_name.
create table if not exists public.tours (
  id text not null default gen_random_uuid()::text,
  name text,
  artist_name text,
  artist_id text,
  organisation_id text,
  start_date text,
  end_date text,
  status text default 'planning',
  deleted_at text,
  budget_currency text default 'GBP',
  home_country text,
  notes text,
  expected_income_gbp numeric,
  potential_income_gbp numeric,
  routing_image_url text,
  expected_tax_rate numeric,
  expected_commission_rate numeric,
  management_commission_percent numeric,
  budget_notes text,
  contingency_type text,
  contingency_value numeric,
  assigned_users jsonb default '[]'::jsonb,
  card_processor_name text,
  card_processor_fee_percentage numeric,
  starting_cash numeric,
  created_date text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tours_pkey primary key (id)
);
create index if not exists tours_artist_id_idx on public.tours (artist_id);
create index if not exists tours_artist_name_idx on public.tours (artist_name);
create index if not exists tours_organisation_id_idx on public.tours (organisation_id);
create index if not exists tours_updated_at_idx on public.tours (updated_at);

-- A user's role on one tour, or a pending invitation by e-mail (A2, A5).
create table if not exists public.tour_members (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  user_id text,
  tour_role text not null default 'viewer',
  invited_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tour_members_pkey primary key (id),
  constraint tour_members_tour_id_user_id_key unique (tour_id, user_id),
  constraint tour_members_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade,
  constraint tour_members_tour_role_check
    check (tour_role in ('admin', 'editor', 'commenter', 'viewer'))
);
create index if not exists tour_members_user_id_idx on public.tour_members (user_id);
create index if not exists tour_members_invited_email_idx
  on public.tour_members (lower(btrim(invited_email)));

-- One day of a tour: a show at a venue, or a calendar day with a day_type.
create table if not exists public.tour_dates (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  date text,
  name text,
  city text,
  country text,
  day_type text,
  "order" integer,
  address text,
  latitude double precision,
  longitude double precision,
  is_custom_day_title boolean default false,
  attendance integer,
  merch_notes text,
  merch_pushed_to_budget_at text,
  -- The place id that matches the date to its shared venue directory entry.
  google_place_id text,
  -- Older clients wrote the venue under these names; they are still read.
  venue_name text,
  venue_city text,
  venue_country text,
  status text,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tour_dates_pkey primary key (id),
  constraint tour_dates_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists tour_dates_tour_id_idx on public.tour_dates (tour_id);
create index if not exists tour_dates_updated_at_idx on public.tour_dates (updated_at);

-- A tour listed in one module's tour lists.
create table if not exists public.tour_module_links (
  id text not null default gen_random_uuid()::text,
  tour_id text not null,
  module_name text,
  enabled_at text,
  enabled_by text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint tour_module_links_pkey primary key (id),
  constraint tour_module_links_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists tour_module_links_tour_id_idx on public.tour_module_links (tour_id);

-- Pull sync asks every table for rows changed since a watermark.
create index if not exists profiles_updated_at_idx on public.profiles (updated_at);
create index if not exists user_roles_updated_at_idx on public.user_roles (updated_at);
create index if not exists artists_updated_at_idx on public.artists (updated_at);
create index if not exists artist_members_updated_at_idx on public.artist_members (updated_at);
create index if not exists artist_permissions_updated_at_idx on public.artist_permissions (updated_at);
create index if not exists user_module_access_updated_at_idx on public.user_module_access (updated_at);
create index if not exists organisations_updated_at_idx on public.organisations (updated_at);
create index if not exists organisation_members_updated_at_idx on public.organisation_members (updated_at);
create index if not exists tour_members_updated_at_idx on public.tour_members (updated_at);
create index if not exists tour_module_links_updated_at_idx on public.tour_module_links (updated_at);

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- A4: role and status of a profile change only by a super administrator. The privileged login
-- and service_role (server functions) are not request users and pass.
-- Security invoker on purpose: current_user must be the request's role, not the owner.
create or replace function private.guard_profile_role() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if current_user::text not in ('anon', 'authenticated') or private.is_super_admin() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if coalesce(new.role, 'user') <> 'user'
       or coalesce(new.status, 'active') not in ('active', 'invited') then
      raise exception 'Only a super administrator can change a user''s role or status'
        using errcode = '42501';
    end if;
  elsif new.role is distinct from old.role or new.status is distinct from old.status then
    raise exception 'Only a super administrator can change a user''s role or status'
      using errcode = '42501';
  end if;
  return new;
end
$$;
revoke execute on function private.guard_profile_role() from public;
drop trigger if exists profiles_guard_role on public.profiles;
create trigger profiles_guard_role before insert or update on public.profiles
  for each row execute function private.guard_profile_role();

-- Creates the profile of every new account (id = the account id as text).
create or replace function private.create_profile_for_user() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  stamp text := to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
begin
  insert into public.profiles (id, email, full_name, role, created_date, created_at, updated_at)
  values (new.id::text, lower(new.email), new.raw_user_meta_data ->> 'full_name', 'user', stamp,
          stamp, stamp)
  on conflict (id) do nothing;
  return new;
end
$$;
revoke execute on function private.create_profile_for_user() from public;
drop trigger if exists users_create_profile on auth.users;
create trigger users_create_profile after insert on auth.users
  for each row execute function private.create_profile_for_user();

-- An artist made without an owner (tour-creation pages send only the name) belongs to its
-- creator; otherwise the creator could not read back the row it just made.
create or replace function private.default_artist_owner() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if nullif(btrim(new.owner_email), '') is null and private.current_email() is not null then
    new.owner_email := private.current_email();
  end if;
  return new;
end
$$;
revoke execute on function private.default_artist_owner() from public;
drop trigger if exists artists_default_owner on public.artists;
create trigger artists_default_owner before insert on public.artists
  for each row execute function private.default_artist_owner();

-- A5: an invitee who is not a manager may only claim: fill user_id with themselves and empty
-- invited_email; every other column stays as the manager wrote it.
-- Security invoker on purpose: current_user must be the request's role, not the owner.
create or replace function private.guard_membership_claim() returns trigger
language plpgsql set search_path = ''
as $$
declare
  manager boolean;
begin
  if current_user::text not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_table_name = 'artist_members' then
    manager := private.can_manage_artist(old.artist_id);
  else
    manager := private.can_manage_tour(old.tour_id);
  end if;
  if manager then
    return new;
  end if;
  if (to_jsonb(new) - 'user_id' - 'invited_email' - 'updated_at')
       is distinct from (to_jsonb(old) - 'user_id' - 'invited_email' - 'updated_at')
     or new.user_id is distinct from auth.uid()::text
     or nullif(new.invited_email, '') is not null then
    raise exception 'An invitation can only be claimed by the invited user, who may not change it'
      using errcode = '42501';
  end if;
  return new;
end
$$;
revoke execute on function private.guard_membership_claim() from public;
drop trigger if exists artist_members_guard_claim on public.artist_members;
create trigger artist_members_guard_claim before update on public.artist_members
  for each row execute function private.guard_membership_claim();
drop trigger if exists tour_members_guard_claim on public.tour_members;
create trigger tour_members_guard_claim before update on public.tour_members
  for each row execute function private.guard_membership_claim();

-- ─── Helpers (the membership model, written once) ───────────────────────────────────────────
-- Each answers one question about the caller; all are stable, security definer (they read
-- membership tables the caller may not see) and pin search_path.

-- The caller's e-mail, lower-cased and trimmed (A7), or null — also while the account's address
-- is not confirmed (A8).
create or replace function private.current_email() returns text
language sql stable security definer set search_path = ''
as $$
  select nullif(lower(btrim(auth.email())), '')
   where exists (select 1 from auth.users u
                  where u.id = auth.uid() and u.email_confirmed_at is not null)
$$;
revoke execute on function private.current_email() from public;
grant execute on function private.current_email() to anon, authenticated, service_role;

-- Is the caller a super administrator (A3)?
create or replace function private.is_super_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.current_email() is not null and (
    exists (select 1 from public.user_roles r
             where r.email = private.current_email() and r.role = 'super_admin')
    or exists (select 1
                 from private.app_settings s,
                      regexp_split_to_table(coalesce(s.value, ''), ',') as listed(addr)
                where s.key = 'super_admin_emails'
                  and lower(btrim(listed.addr)) = private.current_email()))
$$;
revoke execute on function private.is_super_admin() from public;
grant execute on function private.is_super_admin() to anon, authenticated, service_role;

-- Is the caller an application administrator: super administrator, or profile role admin or
-- developer (A3)?
create or replace function private.is_app_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_super_admin()
      or exists (select 1 from public.profiles p
                  where p.id = auth.uid()::text and p.role in ('admin', 'developer'))
$$;
revoke execute on function private.is_app_admin() from public;
grant execute on function private.is_app_admin() to anon, authenticated, service_role;

-- The caller's strongest role on an artist: owner, admin, editor, commenter, viewer or null (A1).
create or replace function private.artist_role(artist_id text) returns text
language sql stable security definer set search_path = ''
as $$
  with standing(role) as (
    select 'owner' from public.artists a
     where a.id = artist_role.artist_id and private.current_email() is not null
       and lower(btrim(a.owner_email)) = private.current_email()
    union all
    select m.role from public.artist_members m
     where m.artist_id = artist_role.artist_id and m.user_id = auth.uid()::text
    union all
    select p.permission_level from public.artist_permissions p
     where private.current_email() is not null and lower(btrim(p.user_email)) = private.current_email()
       and (p.artist_id = artist_role.artist_id
            or (p.artist_id is null and exists (
                  select 1 from public.artists a
                   where a.id = artist_role.artist_id
                     and lower(btrim(a.name)) = lower(btrim(p.artist_name)))))
  )
  select role from standing
   order by array_position(array['owner', 'admin', 'editor', 'commenter', 'viewer'], role)
   limit 1
$$;
revoke execute on function private.artist_role(text) from public;
grant execute on function private.artist_role(text) to anon, authenticated, service_role;

-- May the caller read the artist's data (A1, A3)?
create or replace function private.can_read_artist(artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$ select private.is_app_admin() or private.artist_role(artist_id) is not null $$;
revoke execute on function private.can_read_artist(text) from public;
grant execute on function private.can_read_artist(text) to anon, authenticated, service_role;

-- May the caller change the artist's data (A1, A3)?
create or replace function private.can_write_artist(artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or coalesce(private.artist_role(artist_id) in ('owner', 'admin', 'editor'), false)
$$;
revoke execute on function private.can_write_artist(text) from public;
grant execute on function private.can_write_artist(text) to anon, authenticated, service_role;

-- May the caller manage the artist's members, tours and settings (A1, A3)?
create or replace function private.can_manage_artist(artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or coalesce(private.artist_role(artist_id) in ('owner', 'admin'), false)
$$;
revoke execute on function private.can_manage_artist(text) from public;
grant execute on function private.can_manage_artist(text) to anon, authenticated, service_role;

-- Has the caller a pending invitation to the artist (so they may see its name) (A5)?
create or replace function private.is_invited_to_artist(artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.current_email() is not null and exists (
    select 1 from public.artist_members m
     where m.artist_id = is_invited_to_artist.artist_id
       and nullif(m.user_id, '') is null
       and lower(btrim(m.invited_email)) = private.current_email())
$$;
revoke execute on function private.is_invited_to_artist(text) from public;
grant execute on function private.is_invited_to_artist(text) to anon, authenticated, service_role;

-- The artist a tour belongs to: its artist_id, else the artist of its artist_name.
create or replace function private.tour_artist_id(tour_id text) returns text
language sql stable security definer set search_path = ''
as $$
  select coalesce(nullif(t.artist_id, ''),
                  (select a.id from public.artists a
                    where lower(btrim(a.name)) = lower(btrim(t.artist_name)) limit 1))
    from public.tours t where t.id = tour_artist_id.tour_id
$$;
revoke execute on function private.tour_artist_id(text) from public;
grant execute on function private.tour_artist_id(text) to anon, authenticated, service_role;

-- The caller's standing on a tour outside the artist: tour role, 'org_admin', 'assigned' or
-- null (A2).
create or replace function private.tour_standing(tour_id text) returns text
language sql stable security definer set search_path = ''
as $$
  with standing(role) as (
    select m.tour_role from public.tour_members m
     where m.tour_id = tour_standing.tour_id and m.user_id = auth.uid()::text
    union all
    select 'org_admin' from public.tours t
      join public.organisation_members o on o.organisation_id = t.organisation_id
     where t.id = tour_standing.tour_id and o.user_id = auth.uid()::text
       and o.org_role = 'org_admin'
    union all
    select 'assigned' from public.tours t,
           jsonb_array_elements_text(case jsonb_typeof(t.assigned_users)
                                       when 'array' then t.assigned_users
                                       else '[]'::jsonb end) as u(addr)
     where t.id = tour_standing.tour_id and private.current_email() is not null
       and lower(btrim(u.addr)) = private.current_email()
  )
  select role from standing
   order by array_position(array['admin', 'org_admin', 'editor', 'assigned', 'commenter',
                                 'viewer'], role)
   limit 1
$$;
revoke execute on function private.tour_standing(text) from public;
grant execute on function private.tour_standing(text) to anon, authenticated, service_role;

-- May the caller read the tour's data (A2)?
create or replace function private.can_read_tour(tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or private.can_read_artist(private.tour_artist_id(tour_id))
      or private.tour_standing(tour_id) is not null
$$;
revoke execute on function private.can_read_tour(text) from public;
grant execute on function private.can_read_tour(text) to anon, authenticated, service_role;

-- May the caller change the tour's data (A2)?
create or replace function private.can_write_tour(tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or private.can_write_artist(private.tour_artist_id(tour_id))
      or coalesce(private.tour_standing(tour_id) in ('admin', 'org_admin', 'editor', 'assigned'),
                  false)
$$;
revoke execute on function private.can_write_tour(text) from public;
grant execute on function private.can_write_tour(text) to anon, authenticated, service_role;

-- May the caller manage the tour itself and its members (A1, A2)?
create or replace function private.can_manage_tour(tour_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
      or private.can_manage_artist(private.tour_artist_id(tour_id))
      or coalesce(private.tour_standing(tour_id) = 'admin', false)
$$;
revoke execute on function private.can_manage_tour(text) from public;
grant execute on function private.can_manage_tour(text) to anon, authenticated, service_role;

-- ─── Access sets (the same model, answered once per statement) ──────────────────────────────
-- A policy that calls a per-row helper repeats the membership look-ups for every row it filters,
-- which makes a large read cost milliseconds per row. The functions below answer "which ids may
-- the caller reach" as one set; policies test `id in (select private.readable_tour_ids())`, which
-- the planner runs once and probes as a hash. They must agree exactly with the per-row helpers
-- above: a role counts when the strongest role would (a role in the wanted list exists), and a
-- null list means any role at all. Administrators are not in the sets; policies test
-- `(select private.is_app_admin())` beside them.

-- Artists on which the caller holds one of roles (A1); null roles: any role.
create or replace function private.artist_ids_with_role(roles text[]) returns setof text
language sql stable security definer set search_path = ''
as $$
  with me as (select private.current_email() as email, auth.uid()::text as uid)
  select a.id from public.artists a, me
   where me.email is not null and lower(btrim(a.owner_email)) = me.email
     and (roles is null or 'owner' = any (roles))
  union
  select m.artist_id from public.artist_members m, me
   where m.user_id = me.uid and (roles is null or m.role = any (roles))
  union
  select coalesce(p.artist_id, a.id)
    from me, public.artist_permissions p
    left join public.artists a
      on p.artist_id is null and lower(btrim(a.name)) = lower(btrim(p.artist_name))
   where me.email is not null and lower(btrim(p.user_email)) = me.email
     and (p.artist_id is not null or a.id is not null)
     and (case when roles is null then p.permission_level is not null
               else p.permission_level = any (roles) end)
$$;
revoke execute on function private.artist_ids_with_role(text[]) from public;
grant execute on function private.artist_ids_with_role(text[]) to anon, authenticated, service_role;

-- Artists whose data the caller may read / change / manage, administrators aside.
create or replace function private.readable_artist_ids() returns setof text
language sql stable security definer set search_path = ''
as $$ select private.artist_ids_with_role(null) $$;
revoke execute on function private.readable_artist_ids() from public;
grant execute on function private.readable_artist_ids() to anon, authenticated, service_role;

create or replace function private.writable_artist_ids() returns setof text
language sql stable security definer set search_path = ''
as $$ select private.artist_ids_with_role(array['owner', 'admin', 'editor']) $$;
revoke execute on function private.writable_artist_ids() from public;
grant execute on function private.writable_artist_ids() to anon, authenticated, service_role;

create or replace function private.managed_artist_ids() returns setof text
language sql stable security definer set search_path = ''
as $$ select private.artist_ids_with_role(array['owner', 'admin']) $$;
revoke execute on function private.managed_artist_ids() from public;
grant execute on function private.managed_artist_ids() to anon, authenticated, service_role;

-- Tours the caller reaches through their artist with one of artist_roles, or with a standing of
-- tour_roles on the tour itself (A2); a null list: any role.
create or replace function private.tour_ids_with_role(artist_roles text[], tour_roles text[])
returns setof text
language sql stable security definer set search_path = ''
as $$
  with me as (select private.current_email() as email, auth.uid()::text as uid),
  artist_ids as (select x.id from private.artist_ids_with_role(artist_roles) as x(id))
  select t.id from public.tours t where t.artist_id in (select id from artist_ids)
  union
  -- Older tours name their artist only by its (unique) name.
  select t.id from public.tours t
    join public.artists a on lower(btrim(a.name)) = lower(btrim(t.artist_name))
   where nullif(t.artist_id, '') is null and a.id in (select id from artist_ids)
  union
  select m.tour_id from public.tour_members m, me
   where m.user_id = me.uid and (tour_roles is null or m.tour_role = any (tour_roles))
  union
  select t.id from me, public.tours t
    join public.organisation_members o on o.organisation_id = t.organisation_id
   where o.user_id = me.uid and o.org_role = 'org_admin'
     and (tour_roles is null or 'org_admin' = any (tour_roles))
  union
  select t.id from me, public.tours t,
         jsonb_array_elements_text(case jsonb_typeof(t.assigned_users)
                                     when 'array' then t.assigned_users
                                     else '[]'::jsonb end) as u(addr)
   where me.email is not null and lower(btrim(u.addr)) = me.email
     and (tour_roles is null or 'assigned' = any (tour_roles))
$$;
revoke execute on function private.tour_ids_with_role(text[], text[]) from public;
grant execute on function private.tour_ids_with_role(text[], text[]) to anon, authenticated,
  service_role;

-- Tours whose data the caller may read / change / manage, administrators aside.
create or replace function private.readable_tour_ids() returns setof text
language sql stable security definer set search_path = ''
as $$ select private.tour_ids_with_role(null, null) $$;
revoke execute on function private.readable_tour_ids() from public;
grant execute on function private.readable_tour_ids() to anon, authenticated, service_role;

create or replace function private.writable_tour_ids() returns setof text
language sql stable security definer set search_path = ''
as $$
  select private.tour_ids_with_role(array['owner', 'admin', 'editor'],
                                    array['admin', 'org_admin', 'editor', 'assigned'])
$$;
revoke execute on function private.writable_tour_ids() from public;
grant execute on function private.writable_tour_ids() to anon, authenticated, service_role;

create or replace function private.managed_tour_ids() returns setof text
language sql stable security definer set search_path = ''
as $$ select private.tour_ids_with_role(array['owner', 'admin'], array['admin']) $$;
revoke execute on function private.managed_tour_ids() from public;
grant execute on function private.managed_tour_ids() to anon, authenticated, service_role;

-- The policy expression of a named access check applied to the given (already quoted) columns.
-- Checks with a set form are written against the sets, so a policy costs one hash probe per row;
-- any other check falls back to calling its per-row helper. A one-column check
-- can_read_<x>(id) / can_write_<x>(id) has a set form when private.readable_<x>_ids() /
-- private.writable_<x>_ids() exists: the ids for which the check holds, administrators aside.
-- Define that function before the scope_table call that uses it, so that a first run and a re-run
-- write the same policy.
create or replace function private.policy_expression(check_name text, args text[]) returns text
language plpgsql stable set search_path = ''
as $$
declare
  admin constant text := '(select private.is_app_admin())';
  me constant text := '(select auth.uid())::text';
  level text := case when check_name like 'can\_read\_%' then 'readable'
                     when check_name like 'can\_write\_%' then 'writable' end;
  subject text := regexp_replace(check_name, '^can_(read|write)_', '');
  tours text := format('(select private.%s())', quote_ident(level || '_tour_ids'));
  artists text := format('(select private.%s())', quote_ident(level || '_artist_ids'));
  dates text := format('(select private.%s())', quote_ident(level || '_tour_date_ids'));
  a1 text := args[1];
  a2 text := args[2];
  a3 text := args[3];
  id_set text := level || '_' || subject || '_ids';
  set_fn regprocedure := case when level is not null
                              then to_regprocedure(format('private.%I()', id_set)) end;
begin
  if level is null then
    subject := null;
  end if;
  case
    when set_fn is not null and cardinality(args) = 1 then
      return format('(%s or %s in (select private.%I()))', admin, a1, id_set);
    when subject = 'day' and cardinality(args) = 2 then
      return format('(%s or case when %s is not null then %s in %s else %s in %s end)',
                    admin, a1, a1, dates, a2, tours);
    when subject = 'tour_or_artist' and cardinality(args) = 2 then
      return format('(%s or case when %s is not null then %s in %s else %s in %s end)',
                    admin, a1, a1, tours, a2, artists);
    when subject = 'artist_ref' and cardinality(args) = 2 then
      return format('(%s or private.artist_id_by_name(%s, %s) in %s)', admin, a1, a2, artists);
    when subject = 'rider_owner' and cardinality(args) = 3 then
      return format('(%s or (%s is not null and %s in %s) '
                    'or private.artist_id_by_name(%s, %s) in %s)',
                    admin, a1, a1, tours, a2, a3, artists);
    when check_name = 'can_read_scoped' and cardinality(args) = 3 then
      return format('(%s or %s = %s or (%s is not null and %s in %s) '
                    'or (%s is not null and %s in %s))',
                    admin, a3, me, a1, a1, tours, a2, a2, artists);
    when check_name = 'can_write_scoped' and cardinality(args) = 3 then
      return format('(%s or case when %s is not null then %s in %s '
                    'when %s is not null then %s in %s else %s = %s end)',
                    admin, a1, a1, tours, a2, a2, artists, a3, me);
    when check_name = 'can_read_template' and cardinality(args) = 3 then
      return format('(coalesce(%s, false) or %s or %s = %s or (%s is not null and %s in %s))',
                    a3, admin, a2, me, a1, a1, artists);
    when check_name = 'can_write_template' and cardinality(args) = 3 then
      return format('(%s or (not coalesce(%s, false) and case when %s is not null then %s in %s '
                    'else %s = %s end))', admin, a3, a1, a1, artists, a2, me);
    else
      return format('private.%I(%s)', check_name, array_to_string(args, ', '));
  end case;
end
$$;
revoke execute on function private.policy_expression(text, text[]) from public;

-- Exposes a public table to the request roles: RLS on, plain privileges granted (RLS decides).
create or replace procedure private.expose_table(tbl text)
language plpgsql
set search_path = ''
as $$
begin
  execute format('alter table public.%I enable row level security', tbl);
  execute format('grant select, insert, update, delete on public.%I to anon, authenticated, '
                 'service_role', tbl);
end
$$;
revoke execute on procedure private.expose_table(text) from public;

-- scope_table: the four policies of a table reached through link columns (shared with later
-- migrations, which keep its definition).
\ir lib/keyed_reads.sql

-- scope_parent_helpers and scope_membership_table: generators shared with later migrations.
\ir lib/scope_generators.sql

-- Writes the four policies of a table whose rows belong to one user (user_column = the caller).
create or replace procedure private.personal_table(tbl text, user_column text)
language plpgsql
set search_path = ''
as $$
declare
  mine text := format('%I = (select auth.uid())::text', user_column);
begin
  call private.expose_table(tbl);
  execute format('create index if not exists %I on public.%I (%I)',
                 tbl || '_' || user_column || '_idx', tbl, user_column);
  execute format('drop policy if exists %I on public.%I', 'Users can read their own ' || tbl, tbl);
  execute format('create policy %I on public.%I for select to authenticated using (%s)',
                 'Users can read their own ' || tbl, tbl, mine);
  execute format('drop policy if exists %I on public.%I', 'Users can insert their own ' || tbl,
                 tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (%s)',
                 'Users can insert their own ' || tbl, tbl, mine);
  execute format('drop policy if exists %I on public.%I', 'Users can update their own ' || tbl,
                 tbl);
  execute format('create policy %I on public.%I for update to authenticated using (%s) '
                 'with check (%s)', 'Users can update their own ' || tbl, tbl, mine, mine);
  execute format('drop policy if exists %I on public.%I', 'Users can delete their own ' || tbl,
                 tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (%s)',
                 'Users can delete their own ' || tbl, tbl, mine);
end
$$;
revoke execute on procedure private.personal_table(text, text) from public;

-- ─── Policies ───────────────────────────────────────────────────────────────────────────────

call private.expose_table('profiles');
call private.expose_table('user_roles');
call private.expose_table('artists');
call private.expose_table('artist_members');
call private.expose_table('artist_permissions');
call private.expose_table('organisations');
call private.expose_table('organisation_members');
call private.expose_table('tours');
call private.expose_table('tour_members');

-- profiles: everybody signed in may read profiles (member lists, invitations and user lookups by
-- e-mail need them); each user writes only their own row, administrators any.
drop policy if exists "Signed-in users can read profiles" on public.profiles;
create policy "Signed-in users can read profiles" on public.profiles
  for select to authenticated using (true);
drop policy if exists "Users can insert their own profile" on public.profiles;
create policy "Users can insert their own profile" on public.profiles
  for insert to authenticated
  with check (id = (select auth.uid())::text or (select private.is_super_admin()));
drop policy if exists "Users can update their own profile" on public.profiles;
create policy "Users can update their own profile" on public.profiles
  for update to authenticated
  using (id = (select auth.uid())::text or (select private.is_app_admin()))
  with check (id = (select auth.uid())::text or (select private.is_app_admin()));
drop policy if exists "Super administrators can delete profiles" on public.profiles;
create policy "Super administrators can delete profiles" on public.profiles
  for delete to authenticated using ((select private.is_super_admin()));

-- user_roles: a user reads their own rows (to learn whether they are a super administrator);
-- only super administrators change them.
drop policy if exists "Users can read their own roles" on public.user_roles;
create policy "Users can read their own roles" on public.user_roles
  for select to authenticated
  using (email = (select private.current_email()) or (select private.is_super_admin()));
drop policy if exists "Super administrators can insert roles" on public.user_roles;
create policy "Super administrators can insert roles" on public.user_roles
  for insert to authenticated with check ((select private.is_super_admin()));
drop policy if exists "Super administrators can update roles" on public.user_roles;
create policy "Super administrators can update roles" on public.user_roles
  for update to authenticated
  using ((select private.is_super_admin())) with check ((select private.is_super_admin()));
drop policy if exists "Super administrators can delete roles" on public.user_roles;
create policy "Super administrators can delete roles" on public.user_roles
  for delete to authenticated using ((select private.is_super_admin()));
create index if not exists user_roles_email_idx on public.user_roles (email);

-- artists
drop policy if exists "Artist readers and invitees can read artists" on public.artists;
create policy "Artist readers and invitees can read artists" on public.artists
  for select to authenticated
  using ((select private.is_app_admin()) or id in (select private.readable_artist_ids())
         or private.is_invited_to_artist(id));
drop policy if exists "Users can create artists they own" on public.artists;
create policy "Users can create artists they own" on public.artists
  for insert to authenticated
  with check (lower(btrim(owner_email)) = (select private.current_email()) or (select private.is_app_admin()));
drop policy if exists "Artist writers can update artists" on public.artists;
create policy "Artist writers can update artists" on public.artists
  for update to authenticated
  using (private.can_write_artist(id)) with check (private.can_write_artist(id));
drop policy if exists "Artist owners can delete artists" on public.artists;
create policy "Artist owners can delete artists" on public.artists
  for delete to authenticated
  using (lower(btrim(owner_email)) = (select private.current_email()) or (select private.is_super_admin()));

-- artist_members (A1, A5)
call private.scope_membership_table('artist_members', 'artist_id', 'artist');

-- artist_permissions: its policies are in 0120_artist_names.sql (they match names one way).

-- user_module_access: follows the membership it belongs to.
create or replace function private.member_artist_id(artist_member_id text) returns text
language sql stable security definer set search_path = ''
as $$ select m.artist_id from public.artist_members m where m.id = artist_member_id $$;
revoke execute on function private.member_artist_id(text) from public;
grant execute on function private.member_artist_id(text) to anon, authenticated, service_role;

create or replace function private.can_read_member_modules(artist_member_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.can_read_artist(private.member_artist_id(artist_member_id))
      or exists (select 1 from public.artist_members m
                  where m.id = artist_member_id and m.user_id = auth.uid()::text)
$$;
revoke execute on function private.can_read_member_modules(text) from public;
grant execute on function private.can_read_member_modules(text) to anon, authenticated, service_role;

create or replace function private.can_manage_member_modules(artist_member_id text) returns boolean
language sql stable security definer set search_path = ''
as $$ select private.can_manage_artist(private.member_artist_id(artist_member_id)) $$;
revoke execute on function private.can_manage_member_modules(text) from public;
grant execute on function private.can_manage_member_modules(text) to anon, authenticated, service_role;


-- Memberships whose module list the caller may read: those of readable artists and their own.
create or replace function private.readable_member_modules_ids() returns setof text
language sql stable security definer set search_path = ''
as $$
  select m.id from public.artist_members m
   where m.artist_id in (select x.id from private.readable_artist_ids() as x(id))
      or m.user_id = auth.uid()::text
$$;
revoke execute on function private.readable_member_modules_ids() from public;
grant execute on function private.readable_member_modules_ids() to anon, authenticated, service_role;

call private.scope_table('user_module_access', '{artist_member_id}', 'can_read_member_modules',
                         'can_manage_member_modules', 'Artist readers', 'Artist managers');

-- organisations: made outside the application; members read theirs.
drop policy if exists "Members can read their organisations" on public.organisations;
create policy "Members can read their organisations" on public.organisations
  for select to authenticated
  using ((select private.is_app_admin())
         or exists (select 1 from public.organisation_members o
                     where o.organisation_id = organisations.id
                       and o.user_id = (select auth.uid())::text));
drop policy if exists "Super administrators can write organisations" on public.organisations;
create policy "Super administrators can write organisations" on public.organisations
  for all to authenticated
  using ((select private.is_super_admin())) with check ((select private.is_super_admin()));

drop policy if exists "Users can read their organisation memberships" on public.organisation_members;
create policy "Users can read their organisation memberships" on public.organisation_members
  for select to authenticated
  using (user_id = (select auth.uid())::text or (select private.is_app_admin()));
drop policy if exists "Super administrators can write organisation members" on public.organisation_members;
create policy "Super administrators can write organisation members" on public.organisation_members
  for all to authenticated
  using ((select private.is_super_admin())) with check ((select private.is_super_admin()));

-- tours: artist managers create and delete tours; writers update them (A1, A2).
create or replace function private.artist_id_by_name(artist_id text, artist_name text)
returns text
language sql stable security definer set search_path = ''
as $$
  select coalesce(nullif(artist_id, ''),
                  (select a.id from public.artists a
                    where lower(btrim(a.name)) = lower(btrim(artist_name)) limit 1))
$$;
revoke execute on function private.artist_id_by_name(text, text) from public;
grant execute on function private.artist_id_by_name(text, text) to anon, authenticated, service_role;

-- Readers of the tour, or of its artist: a tour being created is not in the caller's tour set
-- yet, and its creator reads it back in the same statement. Keyed (lib/keyed_reads.sql).
drop policy if exists "Tour readers can read tours" on public.tours;
create policy "Tour readers can read tours" on public.tours
  for select to authenticated
  using (private.row_keys_any(id, artist_id) operator(private.&&)
         (select private.scope_keys('readable_tour_ids', 'readable_artist_ids')));
create index if not exists tours_read_keys_idx on public.tours
  using gin (private.row_keys_any(id, artist_id) private.row_keys_ops) with (fastupdate = off);
drop policy if exists "Artist managers can create tours" on public.tours;
create policy "Artist managers can create tours" on public.tours
  for insert to authenticated
  with check (private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name)));
drop policy if exists "Tour writers can update tours" on public.tours;
create policy "Tour writers can update tours" on public.tours
  for update to authenticated
  using (private.can_write_tour(id))
  -- Moving a tour to another artist needs management rights on that artist.
  with check (private.can_write_tour(id)
              and (private.artist_id_by_name(artist_id, artist_name)
                     is not distinct from private.tour_artist_id(id)
                   or private.can_manage_artist(private.artist_id_by_name(artist_id, artist_name))));
drop policy if exists "Tour managers can delete tours" on public.tours;
create policy "Tour managers can delete tours" on public.tours
  for delete to authenticated using (private.can_manage_tour(id));

-- tour_members (A2, A5)
call private.scope_membership_table('tour_members', 'tour_id', 'tour');

-- Tour dates follow their tour.
call private.scope_parent_helpers('tour_date', 'tour_dates', 'tour_date_id', 'tour', '{tour_id}');
call private.scope_table('tour_dates', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('tour_module_links', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
