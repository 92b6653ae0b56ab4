#!/usr/bin/env bash
# Runs the schema and row-security suites (pgTAP, through pg_prove) against a database that the
# migrations have been applied to, as the privileged login.
#
#   backend/tests/sql/run.sh [connection string]     # else the PG* environment variables
#
# Besides the *_test.sql files it generates one more suite: it re-applies every migration of
# this folder's range inside a transaction and checks that the catalogue did not change, then
# rolls back. Exits non-zero when any test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sql_dir="$(cd "$here/../../sql" && pwd)"
conn="${1:-}"
prove_args=()
[ -n "$conn" ] && prove_args=(--dbname "$conn")

if ! command -v pg_prove >/dev/null; then
  echo "[sql-tests] pg_prove not found (Debian package libtap-parser-sourcehandler-pgtap-perl)" >&2
  exit 1
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
generated="$tmp/00_migrations_idempotent_test.sql"

# Everything a migration defines, one row per object, so that a difference names the object.
fingerprint="
  select 'policy' as kind, format('%s.%s %s %s %s %s %s', schemaname, tablename, policyname, cmd,
         roles, qual, with_check) as item from pg_policies
  union all
  select 'column', format('%s.%s.%s %s %s %s', table_schema, table_name, column_name, data_type,
         is_nullable, column_default) from information_schema.columns
   where table_schema in ('public', 'auth', 'private')
  union all
  select 'index', indexdef from pg_indexes where schemaname in ('public', 'auth', 'private')
  union all
  select 'constraint', format('%s.%s %s', conrelid::regclass, conname, pg_get_constraintdef(oid))
    from pg_constraint
   where connamespace in ('public'::regnamespace, 'auth'::regnamespace, 'private'::regnamespace)
  union all
  select 'function', pg_get_functiondef(p.oid) from pg_proc p
   where p.pronamespace in ('auth'::regnamespace, 'private'::regnamespace)
     and p.prokind in ('f', 'p')
  union all
  select 'trigger', pg_get_triggerdef(t.oid) from pg_trigger t where not t.tgisinternal
  union all
  select 'rls', format('%s %s', c.oid::regclass, c.relrowsecurity) from pg_class c
   where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
  union all
  select 'grant', format('%s %s.%s %s', grantee, table_schema, table_name, privilege_type)
    from information_schema.role_table_grants where table_schema in ('public', 'auth', 'private')
  union all
  select 'routine grant', format('%s %s.%s', grantee, routine_schema, routine_name)
    from information_schema.role_routine_grants where routine_schema in ('auth', 'private')
  union all
  select 'role', format('%s login=%s bypassrls=%s inherit=%s', rolname, rolcanlogin,
         rolbypassrls, rolinherit) from pg_roles
   where rolname in ('anon', 'authenticated', 'service_role', 'authenticator')"

{
  echo "begin;"
  echo "set client_min_messages = warning;"
  echo "create extension if not exists pgtap;"
  echo "select plan(2);"
  echo "create temp table before_reapply as $fingerprint;"
  for f in "$sql_dir"/0[0-7][0-9][0-9]_*.sql; do
    echo "\\i '$f'"
  done
  echo "create temp table after_reapply as $fingerprint;"
  echo "select is_empty('select * from after_reapply except select * from before_reapply',
                        'applying the migrations again adds or changes nothing');"
  echo "select is_empty('select * from before_reapply except select * from after_reapply',
                        'applying the migrations again removes nothing');"
  echo "select * from finish();"
  echo "rollback;"
} > "$generated"

pg_prove "${prove_args[@]}" "$generated" "$here"/*_test.sql
