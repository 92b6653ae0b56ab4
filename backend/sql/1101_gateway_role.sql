-- The gateway's own privileged login: sign-in, server functions, storage and the catalogue
-- run as `quelvar_gateway`, not as the cluster's superuser that owns the schema and applies
-- the migrations.
--
--   G1. quelvar_gateway is no superuser: it creates no role or database, replicates nothing,
--       changes no server setting, and runs no server-side program or file access (COPY ...
--       PROGRAM, pg_read_file). It passes the row rules (BYPASSRLS), as the service role does,
--       since sign-in and the server functions act for the system, not for one user.
--   G2. It reads and writes the rows, sequences and functions of the schemas the gateway
--       serves (public, private, auth, storage), those of later migrations too: the owner's
--       default privileges grant them as they are made.
--   G3. Its password is never in a migration: scripts/backend.sh sets it from backend.env
--       after the migrations, as it does for the REST login.
--   G4. The same time limits as the owner's login had for the gateway (2 minutes a statement,
--       one idle minute inside a transaction).
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'quelvar_gateway') then
    create role quelvar_gateway nologin;
  end if;
end
$$;
alter role quelvar_gateway with nosuperuser nocreaterole nocreatedb noreplication bypassrls
  inherit;

grant usage on schema public, private, auth, storage to quelvar_gateway;
grant select, insert, update, delete
  on all tables in schema public, private, auth, storage to quelvar_gateway;
grant usage, select, update on all sequences in schema public, private, auth, storage
  to quelvar_gateway;
grant execute on all functions in schema public, private, auth, storage to quelvar_gateway;

alter default privileges in schema public, private, auth, storage
  grant select, insert, update, delete on tables
  to quelvar_gateway;
alter default privileges in schema public, private, auth, storage
  grant usage, select, update on sequences to quelvar_gateway;
alter default privileges in schema public, private, auth, storage
  grant execute on functions to quelvar_gateway;

alter role quelvar_gateway set statement_timeout = '120s';
alter role quelvar_gateway set idle_in_transaction_session_timeout = '60s';
