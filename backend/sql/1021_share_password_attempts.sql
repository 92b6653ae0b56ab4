-- Wrong share-link passwords counted in the database, so that every gateway on it sees the same
-- count: kept in one gateway's memory, N gateways behind a balancer allowed N times the guesses.
--
-- Per link (by its token's hash): the first 5 attempts go through at once; from then on each
-- attempt must wait 1 second, doubled for every further attempt, at most 15 minutes, counted
-- from the attempt before. An attempt counts from the moment it begins, so guesses sent all at
-- once cannot slip through before the first failure is known; a success clears the link, and a
-- link left alone for an hour starts afresh.
create table if not exists private.share_password_attempts (
  token_hash text primary key,
  attempts integer not null default 0,
  last_at timestamptz not null default now(),
  next_allowed timestamptz
);
create index if not exists share_password_attempts_last_at_idx
  on private.share_password_attempts (last_at);
revoke all on private.share_password_attempts from public;

-- Whole seconds to wait before the link may be tried, without counting anything; null: now.
create or replace function private.share_password_wait(p_token_hash text) returns integer
language sql stable security definer set search_path = ''
as $$
  select greatest(1, ceil(extract(epoch from a.next_allowed - clock_timestamp())))::integer
    from private.share_password_attempts a
   where a.token_hash = p_token_hash and a.last_at > clock_timestamp() - interval '1 hour'
     and a.next_allowed > clock_timestamp()
$$;

-- Begins an attempt: null when it may go ahead (it is counted), else the seconds to wait.
-- Concurrent attempts on one link queue on its row, so each sees the ones before it.
create or replace function private.share_password_begin(p_token_hash text) returns integer
language plpgsql volatile security definer set search_path = ''
as $$
declare
  t timestamptz := clock_timestamp();
  a private.share_password_attempts;
begin
  delete from private.share_password_attempts
   where last_at <= t - interval '1 hour' and coalesce(next_allowed <= t, true)
     and token_hash <> p_token_hash;
  insert into private.share_password_attempts as s (token_hash, last_at) values (p_token_hash, t)
  on conflict (token_hash) do update set token_hash = s.token_hash
  returning * into a;
  if a.last_at <= t - interval '1 hour' then
    a.attempts := 0;
    a.next_allowed := null;
  end if;
  if a.next_allowed > t then
    return greatest(1, ceil(extract(epoch from a.next_allowed - t)))::integer;
  end if;
  a.attempts := a.attempts + 1;
  if a.attempts >= 5 then
    a.next_allowed := t + least(interval '1 second' * power(2, least(a.attempts - 5, 20)),
                                interval '15 minutes');
  end if;
  update private.share_password_attempts
     set attempts = a.attempts, last_at = t, next_allowed = a.next_allowed
   where token_hash = p_token_hash;
  return null;
end
$$;

-- The attempt begun last could not be made at all (the server was busy).
create or replace function private.share_password_withdraw(p_token_hash text) returns void
language sql volatile security definer set search_path = ''
as $$
  update private.share_password_attempts set attempts = attempts - 1
   where token_hash = p_token_hash and attempts > 0
$$;

-- The attempt succeeded: the link starts afresh.
create or replace function private.share_password_succeeded(p_token_hash text) returns void
language sql volatile security definer set search_path = ''
as $$ delete from private.share_password_attempts where token_hash = p_token_hash $$;

revoke execute on function private.share_password_wait(text), private.share_password_begin(text),
  private.share_password_withdraw(text), private.share_password_succeeded(text) from public;
grant execute on function private.share_password_wait(text), private.share_password_begin(text),
  private.share_password_withdraw(text), private.share_password_succeeded(text) to service_role;
