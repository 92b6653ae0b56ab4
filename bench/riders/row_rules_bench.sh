#!/usr/bin/env bash
# Row rules of rider sections on a database holding many other users' artists and rider packs,
# against the local backend's PostgreSQL (started by scripts/backend.sh).
#
#   bash bench/riders/row_rules_bench.sh [runs] [artists] [packs]
#   RULES=0220 bash bench/riders/row_rules_bench.sh ...   # the rules as 0220 generated them
#
# Seeds, inside one transaction that is rolled back, <artists> artists and <packs> rider packs
# (8 channels each) of other users, plus one member editor's own artist, pack and 24 channels.
# As that user, exactly as the gateway acts (claims, then SET LOCAL ROLE authenticated), it
# times: the update of one rider_channels row, and the read of the pack's channel list. The
# floor is the same statement as service_role, which row security does not apply to, in the same
# transaction. Prints min and median of the runs (the first, which plans, included) and the load.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runs="${1:-5}"
artists="${2:-500}"
packs="${3:-200}"
rules="${RULES:-current}"
set -a
. "$here/../../var/backend.env"
set +a
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  runs=$runs artists=$artists packs=$packs rules=$rules"
psql "$ADMIN_DB_URL" -X -q -v ON_ERROR_STOP=1 -v runs="$runs" -v artists="$artists" \
  -v packs="$packs" -v rules="$rules" <<'SQL'
begin;
set local bench.runs = :runs;
set client_min_messages = warning;
select :'rules' = '0220' as earlier_rules \gset
\if :earlier_rules
call private.scope_parent_helpers('rider_section', 'rider_packs', 'rider_pack_id', 'rider_editor',
                                  '{tour_id,artist_id,artist_name}');
call private.scope_table('rider_packs', '{tour_id,artist_id,artist_name}', 'can_read_rider_owner',
                         'can_write_rider_editor', 'Rider readers', 'Rider writers');
\endif
create temp table me (sub uuid, email text);
insert into me values ('00000000-0000-0000-0000-0000000000b1', 'bench-editor@q.test');
insert into auth.users (id, email, email_confirmed_at)
select sub, email, now() from me;
insert into auth.users (id, email, email_confirmed_at)
select ('00000000-0000-0000-0000-' || lpad(to_hex(1000 + i), 12, '0'))::uuid,
       'other' || i || '@q.test', now()
  from generate_series(1, :artists) i;
-- Other users' artists, each with its owner as member and a permission row of its own.
insert into public.artists (id, name, owner_email)
select 'bench-artist-' || i, 'Bench Artist ' || i, 'other' || i || '@q.test'
  from generate_series(1, :artists) i;
insert into public.artist_members (id, artist_id, user_id, role)
select 'bench-member-' || i, 'bench-artist-' || i,
       '00000000-0000-0000-0000-' || lpad(to_hex(1000 + i), 12, '0'), 'admin'
  from generate_series(1, :artists) i;
insert into public.artist_permissions (id, user_email, artist_id, artist_name, permission_level)
select 'bench-perm-' || i, 'other' || (i % :artists + 1) || '@q.test', null,
       'Bench Artist ' || i, 'viewer'
  from generate_series(1, :artists) i;
-- Half the packs name their artist by id, half by name only.
insert into public.rider_packs (id, artist_id, artist_name, title)
select 'bench-pack-' || i, case when i % 2 = 0 then 'bench-artist-' || (i % :artists + 1) end,
       'Bench Artist ' || (i % :artists + 1), 'Pack ' || i
  from generate_series(1, :packs) i;
insert into public.rider_channels (id, rider_pack_id, channel_number, source_name)
select 'bench-ch-' || i || '-' || c, 'bench-pack-' || i, c, 'Source ' || c
  from generate_series(1, :packs) i, generate_series(1, 8) c;
-- The measured user: member editor of one artist, with one pack of 24 channels.
insert into public.artists (id, name, owner_email) values ('bench-mine', 'Bench Mine', 'x@q.test');
insert into public.artist_members (id, artist_id, user_id, role)
select 'bench-member-mine', 'bench-mine', sub::text, 'editor' from me;
insert into public.rider_packs (id, artist_id, artist_name, title)
values ('bench-pack-mine', 'bench-mine', 'Bench Mine', 'Mine');
insert into public.rider_channels (id, rider_pack_id, channel_number, source_name)
select 'bench-ch-mine-' || c, 'bench-pack-mine', c, 'Source ' || c from generate_series(1, 24) c;
analyze public.artists, public.artist_members, public.artist_permissions, public.rider_packs,
        public.rider_channels;

-- Milliseconds one statement takes as the user (role authenticated) or as service_role; the
-- row count is checked so that a rule that lets nothing through is not timed as fast.
create function pg_temp.timed(role_name text, stmt text, expect bigint) returns numeric
language plpgsql as $$
declare
  m me;
  t0 timestamptz;
  n bigint;
begin
  select * into m from me;
  perform set_config('request.jwt.claims', json_build_object('sub', m.sub, 'role', role_name,
                     'email', m.email)::text, true),
          set_config('request.jwt.claim.sub', m.sub::text, true),
          set_config('request.jwt.claim.role', role_name, true),
          set_config('request.jwt.claim.email', m.email, true);
  perform set_config('role', role_name, true);
  t0 := clock_timestamp();
  if stmt ~* '^\s*select' then
    execute format('select count(*) from (%s) q', stmt) into n;
  else
    execute stmt;
    get diagnostics n = row_count;
  end if;
  perform set_config('role', 'none', true);
  if n <> expect then
    raise exception '% as %: % rows, expected %', stmt, role_name, n, expect;
  end if;
  return round(extract(epoch from clock_timestamp() - t0)::numeric * 1000, 3);
end
$$;

create temp table samples (what text, role_name text, run int, ms numeric);
do $run$
declare
  r int;
  who text;
  s record;
begin
  for r in 1 .. current_setting('bench.runs')::int loop
    for s in select * from (values
        ('update one channel', $q$update public.rider_channels set source_name = 'Kick ' || clock_timestamp() where id = 'bench-ch-mine-1'$q$, 1),
        ('list pack channels', $q$select * from public.rider_channels where rider_pack_id = 'bench-pack-mine' order by channel_number$q$, 24))
        v(what, stmt, expect) loop
      foreach who in array array['authenticated', 'service_role'] loop
        insert into samples values (s.what, who, r, pg_temp.timed(who, s.stmt, s.expect));
      end loop;
    end loop;
  end loop;
end
$run$;
select what, role_name as "as", count(*) as runs, min(ms) as min_ms,
       percentile_cont(0.5) within group (order by ms) as median_ms
  from samples group by 1, 2 order by 1, 2 desc;
select s.what, round(percentile_cont(0.5) within group (order by s.ms)::numeric
             / nullif(percentile_cont(0.5) within group (order by f.ms), 0)::numeric, 1)
         as "median / floor"
  from samples s join samples f on f.what = s.what and f.run = s.run and f.role_name = 'service_role'
 where s.role_name = 'authenticated' group by 1 order by 1;
rollback;
SQL
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
