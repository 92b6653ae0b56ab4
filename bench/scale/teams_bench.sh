#!/usr/bin/env bash
# One team's reads and writes on a database holding many other teams, through the local
# backend's gateway (started by scripts/backend.sh) with the team member's own token.
#
#   bash bench/scale/teams_bench.sh [runs] [other teams...]   # e.g. 21 0 1000 10000
#   bash bench/scale/teams_bench.sh clean                      # removes every seeded row
#   bash bench/scale/teams_bench.sh trim N                     # keeps teams 0..N only
#
# Seeds team 0 (seed_teams.sql: 30 dates, budget, expenses, schedule, guests, rider, merch,
# advance, tasks, crew, templates; about 550 rows) and signs up its member (an editor of the
# artist). For each number of other teams, in rising order, it seeds teams 1..N of the same
# shape (kept between runs, so a later run goes on from what is there), analyzes, and times every
# request of time_requests.mjs (median and min of [runs] after warm-up). A number below the teams
# already seeded times what is there under that name: to time fewer teams after more, trim the
# others first. Each number's medians are kept in var/scale-bench/<number>.tsv; the run ends by
# printing the load, the table of every number timed so far with each median's ratio to the
# team alone (0), and the database's size.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
set -a
. "$here/../../var/backend.env"
set +a
gw="http://127.0.0.1:$QUELVAR_GATEWAY_PORT"
sql() { psql "$ADMIN_DB_URL" -X -q -v ON_ERROR_STOP=1 "$@"; }
tables="invitations tasks rapid_budgets advance_form_templates budget_templates rider_templates
  funding_sources crew_members advance_requests merch_sales merch_items rider_channels rider_packs
  quelvar_notes quelvar_contacts guest_list_entries quelvar_schedule_items expenses budget_items
  budgets tour_dates tour_members tours team_members teams artist_permissions artist_members artists"

if [ "${1:-}" = clean ]; then
  for t in $tables; do
    sql -c "set session_replication_role = replica; delete from public.$t where id like 'sc-%'"
  done
  sql -c "delete from auth.users where email = 'member@scale.test'"
  rm -rf "$here/../../var/scale-bench"
  exit 0
fi
if [ "${1:-}" = trim ]; then
  keep="${2:?trim needs the number of other teams to keep}"
  for t in $tables; do
    sql -c "set session_replication_role = replica; delete from public.$t
            where substring(id from '^sc-[a-z]+-([0-9]+)')::int > $keep"
  done
  exit 0
fi
runs="${1:-21}"
shift || true
levels=("${@:-0}")

# The measured team and its member.
if [ -z "$(sql -At -c "select 1 from public.artists where id = 'sc-a-0'")" ]; then
  sql -1 -v from=0 -v to=0 -f "$here/seed_teams.sql"
fi
body='{"email":"member@scale.test","password":"scale-bench-pass-1"}'
curl -sf -o /dev/null -H "apikey: $ANON_KEY" -H 'content-type: application/json' \
  -d "$body" "$gw/auth/v1/signup" || true
token="$(curl -sf -H "apikey: $ANON_KEY" -H 'content-type: application/json' -d "$body" \
  "$gw/auth/v1/token?grant_type=password" | node -e \
  'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).access_token))')"
sql <<'SQL'
insert into public.artist_members (id, artist_id, user_id, role)
select 'sc-am-0-member', 'sc-a-0', u.id::text, 'editor' from auth.users u
 where u.email = 'member@scale.test'
on conflict (id) do update set user_id = excluded.user_id;
insert into public.team_members (id, team_id, user_id, user_email)
select 'sc-tm-0-member', 'sc-team-0', u.id::text, u.email from auth.users u
 where u.email = 'member@scale.test'
on conflict (id) do update set user_id = excluded.user_id;
-- The member sent one of the team's invitations (which only the team's owner, the sender and
-- the invited address read).
update public.invitations set invited_by_user_id = u.id::text from auth.users u
 where u.email = 'member@scale.test' and invitations.id = 'sc-inv-0-1';
SQL

out="$here/../../var/scale-bench"
# The rows the timed inserts wrote (kept by a run that stopped, too).
drop_written() {
  for t in quelvar_schedule_items guest_list_entries merch_sales expenses; do
    sql -c "delete from public.$t where id like 'sc-bench-%'"
  done
}
mkdir -p "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)  runs=$runs  cores=$(nproc)"
for level in "${levels[@]}"; do
  have="$(sql -At -c "select coalesce(max(substr(id, 6)::int), 0) from public.artists
                       where id ~ '^sc-a-[0-9]+$'")"
  from=$((have + 1))
  while [ "$from" -le "$level" ]; do
    to=$((from + 999 < level ? from + 999 : level))
    echo "seeding other teams $from..$to" >&2
    sql -1 -v from="$from" -v to="$to" -f "$here/seed_teams.sql"
    from=$((to + 1))
  done
  sql -c "vacuum analyze" 2>/dev/null
  echo "timing with $level other teams (load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
  drop_written
  node "$here/time_requests.mjs" "$gw" "$ANON_KEY" "$token" "$runs" > "$out/$level.tsv"
  drop_written
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "database: $(sql -At -c "select pg_size_pretty(pg_database_size(current_database()))"),\
 $(sql -At -c "select count(*) from public.artists where id like 'sc-a-%'") teams"
node - "$out" <<'JS'
const fs = require("fs");
const [dir] = process.argv.slice(2);
const levels = fs.readdirSync(dir).map((f) => f.replace(/\.tsv$/, ""))
  .sort((a, b) => Number(a) - Number(b));
const cols = levels.map((l) => new Map(fs.readFileSync(`${dir}/${l}.tsv`, "utf8").trim()
  .split("\n").map((line) => line.split("\t")).map(([k, med]) => [k, Number(med)])));
const head = levels.map((l) => (l === "0" ? "alone" : `+${l} teams`));
console.log(`| request (median ms) | ${head.join(" | ")} |`);
console.log(`|---|${head.map(() => "---").join("|")}|`);
for (const [label, base] of cols[0]) {
  const cells = cols.map((c, i) => i === 0 ? base.toFixed(1)
    : `${c.get(label).toFixed(1)} (${(c.get(label) / base).toFixed(2)}×)`);
  console.log(`| ${label} | ${cells.join(" | ")} |`);
}
JS
