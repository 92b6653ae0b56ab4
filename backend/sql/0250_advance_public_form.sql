-- The public advance form: a venue without an account answers one request through the link
-- e-mailed to it. The link's token is its only key, so signed-out callers never touch the
-- advance tables directly: they go through the procedures below, which find the one request
-- naming that token and refuse expired, unknown or answered links. The server functions that
-- store the venue's files and messages ask private.advance_request_for_token the same way.

-- ─── Rules every writer keeps ───────────────────────────────────────────────────────────────

-- A request is answered once.
create unique index if not exists advance_responses_one_per_request
  on public.advance_responses (advance_request_id);

-- A request only moves forward: sent → opened, sent/opened → submitted.
create or replace function private.advance_request_status_step() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if new.status is distinct from old.status
     and not ((old.status = 'sent' and new.status = 'opened')
              or (old.status in ('sent', 'opened') and new.status = 'submitted')) then
    raise exception 'invalid_status: an advance request cannot go from % to %',
      coalesce(old.status, 'none'), coalesce(new.status, 'none') using errcode = '22023';
  end if;
  return new;
end
$$;
drop trigger if exists advance_request_status_step on public.advance_requests;
create trigger advance_request_status_step before update of status on public.advance_requests
  for each row execute function private.advance_request_status_step();

-- A response belongs to the tour, show and category of its request, whatever the writer sent.
create or replace function private.advance_response_from_request() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  r public.advance_requests;
begin
  select * into r from public.advance_requests where id = new.advance_request_id;
  if r.id is null then
    raise exception 'not_found: no advance request %', new.advance_request_id
      using errcode = '23503';
  end if;
  new.tour_id := r.tour_id;
  new.venue_id := r.venue_id;
  new.category := r.category;
  return new;
end
$$;
drop trigger if exists advance_response_from_request on public.advance_responses;
create trigger advance_response_from_request
  before insert or update of advance_request_id, tour_id, venue_id, category
  on public.advance_responses
  for each row execute function private.advance_response_from_request();

-- ─── Token look-up and throttling ───────────────────────────────────────────────────────────

-- Anonymous actions per token, for the rate limit.
create table if not exists private.advance_public_hits (
  token text not null,
  action text not null,
  at timestamptz not null default now()
);
create index if not exists advance_public_hits_token_at_idx
  on private.advance_public_hits (token, at);
revoke all on private.advance_public_hits from public, anon, authenticated;

-- The request a link names. Refuses unknown tokens, expired links (unless `p_answered_ok`
-- and the request is answered: the form then shows its thank-you) and, for anything that
-- writes, answered ones. Counts the action against the token's hourly allowance.
create or replace function private.advance_request_for_token(p_token text, p_action text,
                                                            p_hourly_limit integer default 60)
returns public.advance_requests
language plpgsql security definer set search_path = ''
as $$
declare
  r public.advance_requests;
  answered boolean;
begin
  if coalesce(p_token, '') !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    raise exception 'invalid_token: Invalid or expired link' using errcode = 'P0002';
  end if;
  select * into r from public.advance_requests where token = p_token order by created_at limit 1;
  if r.id is null then
    raise exception 'invalid_token: Invalid or expired link' using errcode = 'P0002';
  end if;
  answered := exists (select 1 from public.advance_responses where advance_request_id = r.id);
  if answered and p_action <> 'open' then
    raise exception 'already_submitted: This form has already been submitted'
      using errcode = '23505';
  end if;
  if not answered and r.expires_at is not null and r.expires_at::timestamptz < now() then
    raise exception 'expired: This form link has expired. Please contact tour management.'
      using errcode = '22023';
  end if;

  perform pg_advisory_xact_lock(hashtext('advance_public_hits:' || p_token));
  if (select count(*) from private.advance_public_hits h
       where h.token = p_token and h.at > now() - interval '1 hour') >= p_hourly_limit then
    raise exception 'rate_limited: too many requests for this link, please try again later'
      using errcode = 'PT429';
  end if;
  insert into private.advance_public_hits (token, action) values (p_token, p_action);
  delete from private.advance_public_hits where at < now() - interval '1 day';
  return r;
end
$$;
revoke execute on function private.advance_request_for_token(text, text, integer) from public;
grant execute on function private.advance_request_for_token(text, text, integer) to service_role;

-- ─── The public form's procedures ───────────────────────────────────────────────────────────

-- Opening the form: the request's public fields, its template (only ever one of the request's
-- own tour) and whether it is answered; the first opening marks the request opened.
create or replace function public.advance_form_open(p_token text, p_template_id text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  r public.advance_requests;
  t public.advance_form_templates;
  answered boolean;
begin
  r := private.advance_request_for_token(p_token, 'open');
  answered := exists (select 1 from public.advance_responses where advance_request_id = r.id);
  if not answered and r.opened_at is null then
    update public.advance_requests
       set status = case when status = 'sent' then 'opened' else status end,
           opened_at = to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
     where id = r.id
    returning * into r;
  end if;
  select * into t from public.advance_form_templates
   where id = coalesce(nullif(p_template_id, ''), r.template_id) and tour_id = r.tour_id;
  if t.id is null then
    select * into t from public.advance_form_templates
     where tour_id = r.tour_id and name = r.category and is_active is true
     order by created_at limit 1;
  end if;
  return jsonb_build_object(
    'answered', answered,
    'request', jsonb_build_object('id', r.id, 'venue_name', r.venue_name,
                                  'show_date', r.show_date, 'category', r.category,
                                  'status', r.status, 'expires_at', r.expires_at),
    'template', case when t.id is null then null
                     else jsonb_build_object('id', t.id, 'title', t.title,
                                             'description', t.description,
                                             'questions_json', t.questions_json) end);
end
$$;
revoke execute on function public.advance_form_open(text, text) from public;
grant execute on function public.advance_form_open(text, text) to anon, authenticated, service_role;

-- Submitting the form: one response, stored with the request's tour, show and category, and
-- the request marked submitted, in one transaction.
create or replace function public.advance_form_submit(p_token text, p_response_data jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  r public.advance_requests;
  new_id text;
  now_text text := to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
begin
  if jsonb_typeof(p_response_data) is distinct from 'object'
     or length(p_response_data::text) > 200000 then
    raise exception 'too_large: the answers must be an object of at most 200,000 characters'
      using errcode = '22001';
  end if;
  r := private.advance_request_for_token(p_token, 'submit', 20);
  insert into public.advance_responses (advance_request_id, response_data, submitted_at)
  values (r.id, p_response_data::text, now_text)
  returning id into new_id;
  update public.advance_requests set status = 'submitted', updated_at = now_text
   where id = r.id;
  return jsonb_build_object('id', new_id);
end
$$;
revoke execute on function public.advance_form_submit(text, jsonb) from public;
grant execute on function public.advance_form_submit(text, jsonb) to anon, authenticated, service_role;

-- ─── Outgoing mail: copies and attached files ───────────────────────────────────────────────

alter table public.email_outbox add column if not exists cc_addresses text;
alter table public.email_outbox add column if not exists attachment_names text;
