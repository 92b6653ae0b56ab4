-- Who a signed-in account may e-mail through the send-email function, and how often.
--
-- Invariants:
--   M1. send-email carries only the mails the app itself sends, each to the address its feature
--       names: the administrators' inbox (contact form), an invitation the caller sent and that
--       is still pending (the mail must carry the invitation's token), a person the caller gave
--       an artist permission, the writer of a message in the administrators' inbox (replies, by
--       application administrators only), and the creator of a tour the caller may read (budget
--       notes). Any other address is refused (PT403) before anything is recorded.
--   M2. An account sends at most 30 such mails in any hour (PT429), counted under a lock per
--       account so that parallel requests cannot slip past the count.
--   M3. The outbox names the account that sent each mail (`sender_id`).

alter table public.email_outbox add column if not exists sender_id uuid;

create table if not exists private.mail_sends (
  account_id uuid not null,
  at timestamptz not null default now()
);
create index if not exists mail_sends_account_at_idx on private.mail_sends (account_id, at);
revoke all on private.mail_sends from public, anon, authenticated;

-- The feature a mail from the caller to `p_recipient` belongs to (M1), or null. `p_inboxes` are
-- the administrators' inbox addresses the gateway is configured with; super administrators'
-- own addresses count as that inbox too. `p_content` is the mail's text and HTML together.
create or replace function private.send_email_purpose(p_recipient text, p_content text,
                                                      p_inboxes text[])
returns text
language sql stable security definer set search_path = ''
as $$
  with r as (select lower(btrim(coalesce(p_recipient, ''))) as addr)
  select case
    when private.current_email() is null then null
    when r.addr = any (select lower(btrim(i)) from unnest(coalesce(p_inboxes, '{}')) as i)
      or exists (select 1 from public.user_roles ur
                  where lower(ur.email) = r.addr and ur.role = 'super_admin')
      or exists (select 1
                   from private.app_settings s,
                        regexp_split_to_table(coalesce(s.value, ''), ',') as listed(a)
                  where s.key = 'super_admin_emails' and lower(btrim(listed.a)) = r.addr)
      then 'admin_inbox'
    when exists (select 1 from public.invitations i
                  where lower(btrim(i.invited_email)) = r.addr
                    and i.invited_by_user_id = auth.uid()::text
                    and coalesce(i.status, 'pending') = 'pending'
                    and coalesce(i.token, '') <> ''
                    and strpos(coalesce(p_content, ''), i.token) > 0)
      then 'invitation'
    when exists (select 1 from public.artist_permissions p
                  where lower(btrim(p.user_email)) = r.addr
                    and lower(btrim(p.assigned_by_email)) = private.current_email())
      then 'access_granted'
    when private.is_app_admin()
     and exists (select 1 from public.messages m
                  where lower(btrim(m.sender_email)) = r.addr
                    and m.recipient_email = 'admin')
      then 'admin_reply'
    when exists (select 1 from public.tours t
                  where private.can_read_tour(t.id)
                    and (lower(btrim(t.created_by)) = r.addr
                         or t.created_by in (select u.id::text from auth.users u
                                              where lower(u.email) = r.addr)))
      then 'budget_note'
  end
  from r
$$;
revoke execute on function private.send_email_purpose(text, text, text[]) from public;
grant execute on function private.send_email_purpose(text, text, text[])
  to authenticated, service_role;

-- Checks a send-email request of the caller (M1, M2) and counts it. Answers the mail's purpose;
-- refuses with PT403 or PT429.
create or replace function private.authorize_send_email(p_recipient text, p_content text,
                                                        p_inboxes text[])
returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  purpose text := private.send_email_purpose(p_recipient, p_content, p_inboxes);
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
  insert into private.mail_sends (account_id) values (auth.uid());
  delete from private.mail_sends m
   where m.account_id = auth.uid() and m.at < now() - interval '1 day';
  return jsonb_build_object('purpose', purpose);
end
$$;
revoke execute on function private.authorize_send_email(text, text, text[]) from public;
grant execute on function private.authorize_send_email(text, text, text[])
  to authenticated, service_role;
