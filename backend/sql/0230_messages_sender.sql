-- Messages: the writer of a message is the caller. A client names sender_email itself, so the
-- server overwrites it with the caller's own address on insert and keeps it on update; the
-- privileged login and the service role (server functions, fixtures) are left alone.

create or replace function private.tie_message_sender() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if coalesce(current_setting('request.jwt.claim.role', true), '') not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.sender_email := coalesce(private.current_email(),
                                 nullif(lower(btrim(auth.email())), ''), new.sender_email);
  else
    new.sender_email := old.sender_email;
  end if;
  return new;
end
$$;
revoke execute on function private.tie_message_sender() from public;
drop trigger if exists messages_tie_sender on public.messages;
create trigger messages_tie_sender before insert or update on public.messages
  for each row execute function private.tie_message_sender();
