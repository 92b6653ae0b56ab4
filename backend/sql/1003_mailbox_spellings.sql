-- Per-address limits count mailboxes, not spellings (restates private.mailbox_key of 0941).
--
-- Invariants guarded in this file:
--   V5'. Besides letter case and a "+tag" of the local part, a host name's dot may be written as
--        an ideographic, full-width or half-width full stop (U+3002, U+FF0E, U+FF61), which mail
--        systems read as ".", and may end with the root's dot ("x@mail.test."): all of these are
--        one mailbox with the plain spelling.
create or replace function private.mailbox_key(p_address text) returns text
language sql immutable set search_path = ''
as $$
  select case
    when position('@' in a) = 0 then a
    else split_part(split_part(a, '@', 1), '+', 1) || '@'
         || rtrim(substr(a, position('@' in a) + 1), '.')
  end
  from (select translate(lower(btrim(coalesce(p_address, ''))),
                         U&'\3002\FF0E\FF61', '...') as a) as normalised
$$;
revoke execute on function private.mailbox_key(text) from public;
grant execute on function private.mailbox_key(text) to anon, authenticated, service_role;
