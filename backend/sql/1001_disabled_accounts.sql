-- Disabled and deleted accounts: what their tokens still open.
--
-- Invariants guarded in this file:
--   D1. A request whose token names an account that no longer exists, is banned, or whose
--       profile is disabled (profiles.status 'disabled') runs nothing: the gateway's request
--       set-up calls private.assert_account_usable, which refuses with SQLSTATE PT401, so the
--       whole request is answered 401 before any statement of the caller runs. Tokens of no
--       account (the anonymous and service keys) pass.
--   D2. Disabling an account ends its sessions, so none of its refresh tokens is honoured
--       again, even after it is enabled (the holder signs in anew).

-- D1. Security definer: the request's role reads neither auth.users nor other profiles.
create or replace function private.assert_account_usable(sub text) returns void
language plpgsql stable security definer set search_path = ''
as $$
declare
  account uuid;
begin
  if coalesce(sub, '') = '' then
    return;
  end if;
  if sub ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    account := sub::uuid;
  end if;
  if not exists (select 1 from auth.users u
                  where u.id = account and not coalesce(u.banned_until > now(), false))
     or exists (select 1 from public.profiles p where p.id = sub and p.status = 'disabled') then
    raise exception 'This account is disabled or no longer exists' using errcode = 'PT401';
  end if;
end
$$;
revoke execute on function private.assert_account_usable(text) from public;
grant execute on function private.assert_account_usable(text) to anon, authenticated, service_role;

-- D2.
create or replace function private.end_disabled_sessions() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if new.status = 'disabled' and old.status is distinct from 'disabled' then
    delete from auth.sessions s where s.user_id::text = new.id;
  end if;
  return new;
end
$$;
revoke execute on function private.end_disabled_sessions() from public;
drop trigger if exists end_disabled_sessions on public.profiles;
create trigger end_disabled_sessions after update of status on public.profiles
  for each row execute function private.end_disabled_sessions();
