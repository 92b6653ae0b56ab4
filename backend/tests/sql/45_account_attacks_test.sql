-- Accounts that may no longer act: the request set-up's check refuses a disabled, banned or
-- deleted account's token, disabling ends the account's sessions, and the gateway's logins carry
-- time limits.
begin;
\ir lib/fixture.psql

insert into auth.sessions (id, user_id, created_at, updated_at) values
  ('00000000-0000-0000-0000-0000000000d1', '00000000-0000-0000-0000-000000000002', now(), now()),
  ('00000000-0000-0000-0000-0000000000d2', '00000000-0000-0000-0000-000000000003', now(), now());
insert into public.profiles (id, email, status) values
  ('00000000-0000-0000-0000-000000000002', 'viewer@q.test', 'active'),
  ('00000000-0000-0000-0000-000000000003', 'editor@q.test', 'active')
on conflict (id) do update set status = excluded.status;
update auth.users set banned_until = now() + interval '1 day'
 where id = '00000000-0000-0000-0000-000000000004';

create temp table cases (persona text, sub text, expected text, about text);
grant select on cases to public;
insert into cases values
  ('viewer', '00000000-0000-0000-0000-000000000002', 'ok:1', 'an active account acts'),
  ('anonymous', '', 'ok:1', 'the anonymous key has no account to check'),
  ('stranger', '00000000-0000-0000-0000-000000000004', 'PT401', 'a banned account is refused'),
  ('viewer', '00000000-0000-0000-0000-0000000000ff', 'PT401', 'a deleted account is refused'),
  ('viewer', 'not-a-uuid', 'PT401', 'a sub that names no account is refused');

create temp table spellings (address text);
insert into spellings values ('x@mail.test.'), ('X+tag@Mail.Test'), (U&'x@mail\3002test'),
  (U&'x@mail\FF0Etest\FF0E'), (U&' x+a@MAIL\FF61test.. ');

select plan((select count(*)::int from cases) + (select count(*)::int from spellings) + 5);
-- As a value list, so the check runs (a select whose value is never read may skip it).
select is(tests.run_as(persona, format('values (private.assert_account_usable(%L))', sub)),
          expected, about) from cases;

-- Per-address limits count one mailbox however its host's dots are written.
select is(private.mailbox_key(address), 'x@mail.test', 'one mailbox: ' || address) from spellings;

-- Disabling: the check refuses the account, and its sessions (with their refresh tokens) end.
update public.profiles set status = 'disabled' where id = '00000000-0000-0000-0000-000000000002';
select is(tests.run_as('viewer', $$values (private.assert_account_usable('00000000-0000-0000-0000-000000000002'))$$),
          'PT401', 'a disabled account is refused');
select is((select count(*)::int from auth.sessions where user_id = '00000000-0000-0000-0000-000000000002'),
          0, 'disabling ends the account''s sessions');
select is((select count(*)::int from auth.sessions where user_id = '00000000-0000-0000-0000-000000000003'),
          1, 'other accounts keep theirs');

-- The gateway's request login and the privileged login have time limits.
select ok((select setconfig @> array['statement_timeout=30s', 'idle_in_transaction_session_timeout=60s']
             from pg_db_role_setting where setrole = 'authenticator'::regrole and setdatabase = 0),
          'requests are cancelled after 30 s, idle transactions ended after 60 s');
select ok((select setconfig @> array['statement_timeout=120s', 'idle_in_transaction_session_timeout=60s']
             from pg_db_role_setting where setrole = session_user::regrole and setdatabase = 0),
          'the privileged login has limits too');

select * from finish();
rollback;
