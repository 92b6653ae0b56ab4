-- Time limits for the gateway's logins, so one slow statement or a transaction left open cannot
-- hold a connection (and the locks it took) for ever.
--
-- Invariants guarded in this file:
--   T1. A statement run for a caller (login `authenticator`, under the anon, authenticated or
--       service_role role) is cancelled after 30 seconds; one on the privileged login (sign-in,
--       server functions, storage) after 2 minutes. A session idle inside a transaction for
--       a minute is ended. Role settings take effect at the next connection; an operator changes
--       them with ALTER ROLE.
--   T2. Migrations run on the privileged login without these limits (the tools that apply them
--       set both to 0 for their own session).
do $$
begin
  if exists (select 1 from pg_roles where rolname = 'authenticator') then
    alter role authenticator set statement_timeout = '30s';
    alter role authenticator set idle_in_transaction_session_timeout = '60s';
  end if;
end
$$;
alter role current_user set statement_timeout = '120s';
alter role current_user set idle_in_transaction_session_timeout = '60s';
