-- File storage: buckets and object metadata. File bytes live outside the database (the
-- gateway keeps them under its storage folder); these tables decide who may see and change
-- which object, through row-level security like every other table.
--
-- Invariants guarded in this file:
--   S1. Buckets are the fixed three: `uploads` (private), `attachments` and `venue-specs`
--       (public). A public bucket's objects are readable by everyone, signed in or not.
--   S2. An object name is relative and clean: no leading '/', no '.' or '..' segment, no
--       backslash, no control character (the gateway normalises names the same way first).
--   S3. A private object is readable by
--         a. its uploader (owner = the caller's account id);
--         b. a super administrator or application administrator;
--         c. when its name starts with "artists/<id>/", "tours/<id>/" or "tour_dates/<id>/",
--            whoever may read that artist, tour or tour date;
--       Nothing is opened through the uploader's memberships: anyone may add anyone as a
--       member of their own artist without asking, so such a rule would let a stranger read a
--       person's private files by adding that person first.
--   S4. Objects are written (created, replaced, removed) by their uploader, by administrators,
--       or, for names under artists/, tours/ or tour_dates/, by whoever may change that record.
--       A new object's owner is always the caller (a trigger sets it; callers cannot forge it).

-- ─── Schema ─────────────────────────────────────────────────────────────────────────────────
create schema if not exists storage;
revoke all on schema storage from public;
grant usage on schema storage to anon, authenticated, service_role;

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- S4: the owner of a new object is the caller; an update keeps the first uploader.
create or replace function private.storage_object_owner() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op = 'INSERT' then
    new.owner := auth.uid();
  else
    new.owner := old.owner;
  end if;
  new.updated_at := now();
  return new;
end
$$;
revoke execute on function private.storage_object_owner() from public;

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────
-- A hosted project already has its storage tables (owned by its storage service, with the same
-- bucket_id, name, owner and metadata columns the policies below use): they are created, and
-- their privileges and triggers set, only where they do not exist yet.
do $storage$
begin
  if to_regclass('storage.objects') is not null then
    return;
  end if;
  -- The buckets (S1). Rows are fixed by this file.
  create table if not exists storage.buckets (
    id text not null,
    name text not null,
    public boolean not null default false,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    constraint buckets_pkey primary key (id),
    constraint buckets_name_key unique (name)
  );

  -- One row per stored file: who uploaded it, its size and type (metadata), when.
  create table if not exists storage.objects (
    id uuid not null default gen_random_uuid(),
    bucket_id text not null,
    name text not null,
    owner uuid,
    metadata jsonb not null default '{}'::jsonb,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    last_accessed_at timestamptz not null default now(),
    constraint objects_pkey primary key (id),
    constraint objects_bucket_id_fkey foreign key (bucket_id) references storage.buckets (id),
    constraint objects_owner_fkey foreign key (owner) references auth.users (id) on delete set null,
    constraint objects_bucket_name_key unique (bucket_id, name),
    -- S2
    constraint objects_name_clean check (
      name <> '' and left(name, 1) <> '/' and position(E'\\' in name) = 0
      and name !~ '(^|/)\.\.?(/|$)' and name !~ '[[:cntrl:]]')
  );
  create index if not exists objects_owner_idx on storage.objects (owner);
  create index if not exists objects_bucket_prefix_idx on storage.objects (bucket_id, name text_pattern_ops);

  alter table storage.buckets enable row level security;
  alter table storage.objects enable row level security;
  revoke all on storage.buckets, storage.objects from anon, authenticated;
  grant select on storage.buckets to anon, authenticated;
  grant select on storage.objects to anon;
  grant select, insert, update, delete on storage.objects to authenticated;
  grant all on storage.buckets, storage.objects to service_role;
  create trigger objects_owner before insert or update on storage.objects
    for each row execute function private.storage_object_owner();
end
$storage$;

insert into storage.buckets (id, name, public)
values ('uploads', 'uploads', false),
       ('attachments', 'attachments', true),
       ('venue-specs', 'venue-specs', true)
on conflict (id) do update set public = excluded.public
  where storage.buckets.public is distinct from excluded.public;

-- ─── Helpers ────────────────────────────────────────────────────────────────────────────────

-- The record an object name is filed under (S3c, S4): ('artist'|'tour'|'tour_date', id), or
-- nulls when the name carries none.
create or replace function private.storage_scope_kind(name text) returns text
language sql immutable set search_path = ''
as $$
  select case when split_part(name, '/', 2) = '' or strpos(name, '/') = 0 then null
              when split_part(name, '/', 1) = 'artists' then 'artist'
              when split_part(name, '/', 1) = 'tours' then 'tour'
              when split_part(name, '/', 1) = 'tour_dates' then 'tour_date'
         end
$$;
revoke execute on function private.storage_scope_kind(text) from public;
grant execute on function private.storage_scope_kind(text) to anon, authenticated, service_role;

-- May the caller read this object (S1, S3)?
create or replace function private.can_read_object(bucket_id text, name text, owner uuid)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from storage.buckets b where b.id = can_read_object.bucket_id and b.public)
      or (auth.uid() is not null and (
            can_read_object.owner = auth.uid()
         or private.is_app_admin()
         or case private.storage_scope_kind(can_read_object.name)
              when 'artist' then private.can_read_artist(split_part(can_read_object.name, '/', 2))
              when 'tour' then private.can_read_tour(split_part(can_read_object.name, '/', 2))
              when 'tour_date' then private.can_read_tour_date(split_part(can_read_object.name, '/', 2))
              else false
            end))
$$;
revoke execute on function private.can_read_object(text, text, uuid) from public;
grant execute on function private.can_read_object(text, text, uuid) to anon, authenticated, service_role;

-- May the caller create, replace or remove this object (S4)? `owner` is null for a new object.
create or replace function private.can_write_object(bucket_id text, name text, owner uuid)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select auth.uid() is not null
     and exists (select 1 from storage.buckets b where b.id = can_write_object.bucket_id)
     and (coalesce(can_write_object.owner = auth.uid(), false)
          or private.is_app_admin()
          or case private.storage_scope_kind(can_write_object.name)
               when 'artist' then private.can_write_artist(split_part(can_write_object.name, '/', 2))
               when 'tour' then private.can_write_tour(split_part(can_write_object.name, '/', 2))
               when 'tour_date' then private.can_write_tour_date(split_part(can_write_object.name, '/', 2))
               else can_write_object.owner is null
             end)
$$;
revoke execute on function private.can_write_object(text, text, uuid) from public;
grant execute on function private.can_write_object(text, text, uuid) to authenticated, service_role;

-- ─── Policies ───────────────────────────────────────────────────────────────────────────────
drop policy if exists "Everyone reads the buckets" on storage.buckets;
create policy "Everyone reads the buckets" on storage.buckets
  for select to anon, authenticated using (true);

drop policy if exists "Readers see the objects they may read" on storage.objects;
create policy "Readers see the objects they may read" on storage.objects
  for select to anon, authenticated
  using (private.can_read_object(bucket_id, name, owner));

drop policy if exists "Signed-in users upload where they may write" on storage.objects;
create policy "Signed-in users upload where they may write" on storage.objects
  for insert to authenticated
  with check (private.can_write_object(bucket_id, name, null));

drop policy if exists "Writers replace objects they may write" on storage.objects;
create policy "Writers replace objects they may write" on storage.objects
  for update to authenticated
  using (private.can_write_object(bucket_id, name, owner))
  with check (private.can_write_object(bucket_id, name, owner));

drop policy if exists "Writers remove objects they may write" on storage.objects;
create policy "Writers remove objects they may write" on storage.objects
  for delete to authenticated
  using (private.can_write_object(bucket_id, name, owner));

-- The venue directory's own rule for its spec files (defined with the directory's procedures).
do $venue_specs$
begin
  if to_regprocedure('private.guard_venue_spec_files()') is not null then
    call private.guard_venue_spec_files();
  end if;
end
$venue_specs$;
