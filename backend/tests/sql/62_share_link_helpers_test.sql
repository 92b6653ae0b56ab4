-- Share links of both kinds through their shared helpers: a listing names exactly the fields a
-- manager may see (never a hash), newest first, and the helpers reach only the share tables,
-- columns and rights they are written for, whatever they are asked.
begin;
\ir lib/fixture.psql

select plan(7);

select tests.act_as('owner');
select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_notes": true}',
  'hash-first', null, false, null);
select private.create_daysheet_share('tour-a1', '{date-a1}', '{"include_schedule": true}',
  'hash-second', 'argon-hash', true, now() + interval '1 day');
select private.create_budget_share('tour-a1', null, '{}', 'hash-budget', 'argon-hash',
  false, null);
-- Made a moment apart, so that newest first is an order.
select set_config('role', 'none', true);
update private.daysheet_shares set created_at = created_at - interval '1 minute'
 where token_hash = 'hash-first';
select tests.act_as('owner');

select is((select array_agg(k order by k)
             from jsonb_object_keys(private.list_daysheet_shares('tour-a1', 'date-a1') -> 0) k),
          array['day_count', 'expires_at', 'has_password', 'id', 'is_locked', 'last_viewed_at',
                'share_options', 'view_count'],
          'a day-sheet listing names its fields and no hash');
select is((select array_agg(k order by k)
             from jsonb_object_keys(private.list_budget_shares('tour-a1') -> 0) k),
          array['created_at', 'expires_at', 'has_password', 'id', 'is_locked', 'last_viewed_at',
                'scenario_id', 'view_count'],
          'a budget listing names its fields and no hash');
select is((select jsonb_agg(jsonb_build_array(s ->> 'has_password', s ->> 'is_locked'))
             from jsonb_array_elements(private.list_daysheet_shares('tour-a1', null)) s),
          '[["true", "true"], ["false", "false"]]'::jsonb,
          'newest first, with whether each has a password and is locked');
select set_config('role', 'none', true);

select throws_ok($$select private.share_link_table('users')$$, '22023', null,
                 'no table but the two share tables');
select throws_ok($$select private.require_share_right('tour-a1', 'is_app_admin', 'no')$$, '22023',
                 null, 'no right but the two share rights');
select throws_ok($$select private.open_share_link('budget', 'password_hash', 'x')$$, '22023',
                 null, 'a link is opened by its id or token hash only');
select is(private.open_share_link('daysheet', 'token_hash', 'no-such-hash'), null,
          'an unknown token opens nothing');

select * from finish();
rollback;
