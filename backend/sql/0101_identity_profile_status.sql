-- Who may change a profile's role and status.
--
-- Invariant P1: nobody changes their own role or status (the refusal keeps the one sentence
-- every role change is refused with). A super administrator changes any
-- other profile's role and status; an application administrator (profile role admin or
-- developer) may enable or disable ordinary users (role 'user'), and changes no role.
-- The privileged login and service_role (server functions) are not request users and pass.

-- ─── Triggers ───────────────────────────────────────────────────────────────────────────────

-- Security invoker on purpose: current_user must be the request's role, not the owner.
create or replace function private.guard_profile_role() returns trigger
language plpgsql set search_path = ''
as $$
declare
  own boolean;
begin
  if current_user::text not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if private.is_super_admin() then
      return new;
    end if;
    if coalesce(new.role, 'user') <> 'user'
       or coalesce(new.status, 'active') not in ('active', 'invited') then
      raise exception 'Only a super administrator can change a user''s role or status'
        using errcode = '42501';
    end if;
    return new;
  end if;
  if new.role is not distinct from old.role and new.status is not distinct from old.status then
    return new;
  end if;
  own := old.id = auth.uid()::text;
  if own then
    raise exception 'Only a super administrator can change a user''s role or status'
      using errcode = '42501';
  end if;
  if private.is_super_admin() then
    return new;
  end if;
  if new.role is not distinct from old.role and coalesce(old.role, 'user') = 'user'
     and private.is_app_admin() then
    return new;
  end if;
  raise exception 'Only a super administrator can change a user''s role or status'
    using errcode = '42501';
end
$$;
revoke execute on function private.guard_profile_role() from public;
