-- Accounts that may no longer act: the request set-up's check refuses a disabled, banned or
-- deleted account's token, and disabling ends the account's sessions.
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

select plan((select count(*)::int from cases) + 3);
-- As a value list, so the check runs (a select whose value is never read may skip it).
select is(tests.run_as(persona, format('values (private.assert_account_usable(%L))', sub)),
          expected, about) from cases;

-- Disabling: the check refuses the account, and its sessions (with their refresh tokens) end.
update public.profiles set status = 'disabled' where id = '00000000-0000-0000-0000-000000000002';
select is(tests.run_as('viewer', $$values (private.assert_account_usable('00000000-0000-0000-0000-000000000002'))$$),
          'PT401', 'a disabled account is refused');
select is((select count(*)::int from auth.sessions where user_id = '00000000-0000-0000-0000-000000000002'),
          0, 'disabling ends the account''s sessions');
select is((select count(*)::int from auth.sessions where user_id = '00000000-0000-0000-0000-000000000003'),
          1, 'other accounts keep theirs');

select * from finish();
rollback;
