-- An artist's bank details: seen and changed only by those who may see them — the artist's
-- owner, its administrators and application administrators.
--
-- Invariants guarded in this file:
--   B1. The artists table holds no bank details. Every reader of an artist (members, permission
--       holders, invitees) syncs whole artist rows, and row rules cannot hide a column, so
--       whatever an artist row holds reaches all of them. The bank_* columns stay, always
--       empty, so the rows keep their shape for every client and every whole-row read and
--       write works unchanged.
--   B2. The details live in private.artist_bank_details, one row per artist, outside the REST
--       API. public.get_artist_bank_details(p_artist_id) answers them to those who may manage
--       the artist, and "not_authorised" (42501) to anyone else, whether or not the artist
--       exists.
--   B3. Writing bank_* values into an artist row (the page's save, a sync push) stores them in
--       B2's row when the writer may manage the artist (or is creating an artist they own): a
--       null leaves a field as it was, any text replaces it (the empty text clears it). Values
--       written by anyone else are dropped, so a stale copy pushed by a member changes nothing.

create table if not exists private.artist_bank_details (
  artist_id text not null,
  bank_account_name text,
  bank_sort_code text,
  bank_account_number text,
  bank_iban text,
  bank_swift_bic text,
  updated_at timestamptz not null default now(),
  constraint artist_bank_details_pkey primary key (artist_id),
  -- Deferred: a new artist's details are stored by the trigger before its row exists.
  constraint artist_bank_details_artist_id_fkey foreign key (artist_id)
    references public.artists (id) on delete cascade deferrable initially deferred
);
revoke all on private.artist_bank_details from public, anon, authenticated;

-- B3: stores the non-null fields of details (keys as the artists columns).
create or replace function private.put_bank_details(artist_id text, details jsonb) returns void
language sql volatile security definer set search_path = ''
as $$
  insert into private.artist_bank_details as b
    (artist_id, bank_account_name, bank_sort_code, bank_account_number, bank_iban, bank_swift_bic)
  values (put_bank_details.artist_id, details ->> 'bank_account_name',
          details ->> 'bank_sort_code', details ->> 'bank_account_number',
          details ->> 'bank_iban', details ->> 'bank_swift_bic')
  on conflict on constraint artist_bank_details_pkey do update set
    bank_account_name = coalesce(excluded.bank_account_name, b.bank_account_name),
    bank_sort_code = coalesce(excluded.bank_sort_code, b.bank_sort_code),
    bank_account_number = coalesce(excluded.bank_account_number, b.bank_account_number),
    bank_iban = coalesce(excluded.bank_iban, b.bank_iban),
    bank_swift_bic = coalesce(excluded.bank_swift_bic, b.bank_swift_bic),
    updated_at = now()
$$;
revoke execute on function private.put_bank_details(text, jsonb) from public;
grant execute on function private.put_bank_details(text, jsonb) to authenticated, service_role;

-- B1, B3. Security invoker on purpose: current_user must be the request's role. Runs after
-- artists_default_owner (trigger names are taken in order), so a new artist has its owner.
create or replace function private.keep_bank_details_apart() returns trigger
language plpgsql set search_path = ''
as $$
declare
  details jsonb := jsonb_strip_nulls(jsonb_build_object(
    'bank_account_name', new.bank_account_name, 'bank_sort_code', new.bank_sort_code,
    'bank_account_number', new.bank_account_number, 'bank_iban', new.bank_iban,
    'bank_swift_bic', new.bank_swift_bic));
begin
  if details <> '{}'::jsonb
     and (current_user::text not in ('anon', 'authenticated')
          or private.is_app_admin()
          or (tg_op = 'INSERT' and private.current_email() is not null
              and lower(btrim(new.owner_email)) = private.current_email())
          or (tg_op = 'UPDATE' and private.can_manage_artist(old.id))) then
    perform private.put_bank_details(new.id, details);
  end if;
  new.bank_account_name := null;
  new.bank_sort_code := null;
  new.bank_account_number := null;
  new.bank_iban := null;
  new.bank_swift_bic := null;
  return new;
end
$$;
revoke execute on function private.keep_bank_details_apart() from public;
drop trigger if exists artists_keep_bank_details_apart on public.artists;
create trigger artists_keep_bank_details_apart before insert or update on public.artists
  for each row execute function private.keep_bank_details_apart();

-- B2.
create or replace function public.get_artist_bank_details(p_artist_id text) returns json
language plpgsql stable security definer set search_path = ''
as $$
declare
  found private.artist_bank_details%rowtype;
begin
  if p_artist_id is null or not private.can_manage_artist(p_artist_id) then
    raise exception 'not_authorised: only an artist''s owner or admins can see its bank details'
      using errcode = '42501';
  end if;
  select * into found from private.artist_bank_details b where b.artist_id = p_artist_id;
  return json_build_object('artist_id', p_artist_id,
                           'bank_account_name', found.bank_account_name,
                           'bank_sort_code', found.bank_sort_code,
                           'bank_account_number', found.bank_account_number,
                           'bank_iban', found.bank_iban,
                           'bank_swift_bic', found.bank_swift_bic);
end
$$;
revoke execute on function public.get_artist_bank_details(text) from public, anon;
grant execute on function public.get_artist_bank_details(text) to authenticated, service_role;

-- Details stored in artist rows before move to B2's table. Each emptied row gets a new
-- updated_at (in the table's own format) so that every client's pull replaces its copy.
update public.artists
   set updated_at = to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
 where coalesce(bank_account_name, bank_sort_code, bank_account_number, bank_iban,
                bank_swift_bic) is not null;
