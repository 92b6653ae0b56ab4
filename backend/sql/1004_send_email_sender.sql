-- send-email names its real sender, and limits what reaches one mailbox (restates
-- private.authorize_send_email of 0940).
--
-- Invariants guarded in this file:
--   M4. A mail a signed-in account sends names it: the answer carries the caller's confirmed
--       address and profile name, which the gateway puts in Reply-To and a closing line (the
--       sender's display name stays the system's), and the outbox keeps the Reply-To.
--   M5. One mailbox (private.mailbox_key: case, +tags and the spellings of a host's dots
--       folded) receives at most 10 such mails in any hour from all accounts together, except
--       the administrators' own inbox; counted under a lock per mailbox (PT429 past it).
--   M2 of 0940 (30 mails an hour per account) holds as before.

alter table public.email_outbox add column if not exists reply_to text;
alter table private.mail_sends add column if not exists recipient text;
create index if not exists mail_sends_recipient_at_idx on private.mail_sends (recipient, at);

create or replace function private.authorize_send_email(p_recipient text, p_content text,
                                                        p_inboxes text[])
returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  purpose text := private.send_email_purpose(p_recipient, p_content, p_inboxes);
  mailbox text := private.mailbox_key(p_recipient);
begin
  if purpose is null then
    raise exception 'not_allowed: this address can only be e-mailed by the feature that names it'
      using errcode = 'PT403';
  end if;
  perform pg_advisory_xact_lock(hashtext('private.mail_sends:' || auth.uid()::text));
  if (select count(*) from private.mail_sends m
       where m.account_id = auth.uid() and m.at > now() - interval '1 hour') >= 30 then
    raise exception 'rate_limited: too many e-mails from this account, please try again in an hour'
      using errcode = 'PT429';
  end if;
  if purpose <> 'admin_inbox' then
    perform pg_advisory_xact_lock(hashtext('private.mail_sends.recipient:' || mailbox));
    if (select count(*) from private.mail_sends m
         where m.recipient = mailbox and m.at > now() - interval '1 hour') >= 10 then
      raise exception 'rate_limited: too many e-mails to this address, please try again in an hour'
        using errcode = 'PT429';
    end if;
  end if;
  insert into private.mail_sends (account_id, recipient) values (auth.uid(), mailbox);
  delete from private.mail_sends m
   where m.account_id = auth.uid() and m.at < now() - interval '1 day';
  return jsonb_build_object(
    'purpose', purpose,
    'sender_email', private.current_email(),
    'sender_name', (select nullif(btrim(p.full_name), '') from public.profiles p
                     where p.id = auth.uid()::text));
end
$$;
revoke execute on function private.authorize_send_email(text, text, text[]) from public;
grant execute on function private.authorize_send_email(text, text, text[])
  to authenticated, service_role;
