-- Anonymous abuse of the public venue directory and the public advance form.
--
-- Invariants (extending V1 and V2 of the venue directory):
--   V5. Submission limits count mailboxes, not spellings: an address is compared lower-cased and
--       without a "+tag" in its local part (private.mailbox_key), so "a+1@x" and "A@x" are one
--       mailbox with five submissions an hour.
--   V6. The directory's hourly cap degrades instead of locking everyone out: past 200
--       submissions an hour, a new one is stored for the moderators' queue (status pending,
--       `held_for_review`) with no confirmation e-mail at all, so a flood reaches no mailbox and
--       honest submitters still get through; only past 2,000 an hour is a submission refused.
--   V7. Rate limits answer 429 (SQLSTATE PT429), not a server error.

create or replace function private.mailbox_key(p_address text) returns text
language sql immutable set search_path = ''
as $$
  select case
    when position('@' in a) = 0 then a
    else split_part(split_part(a, '@', 1), '+', 1) || '@' || substr(a, position('@' in a) + 1)
  end
  from (select lower(btrim(coalesce(p_address, ''))) as a) as normalised
$$;
revoke execute on function private.mailbox_key(text) from public;
grant execute on function private.mailbox_key(text) to anon, authenticated, service_role;

alter table private.venue_submissions
  add column if not exists held_for_review boolean not null default false;

-- A proposal from the public directory (V1, V5, V6). Answers { id, held_for_review }; the token
-- never leaves the server.
create or replace function public.public_submit_venue(p_kind text, p_venue_id text,
                                                      p_proposed_data jsonb,
                                                      p_submitter_email text,
                                                      p_submitter_name text default null,
                                                      p_submitter_relationship text default null,
                                                      p_submitter_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  k text;
  v jsonb;
  email text := lower(btrim(coalesce(p_submitter_email, '')));
  clean jsonb := '{}'::jsonb;
  new_id text;
  recent bigint;
  held boolean;
begin
  if p_kind not in ('new_venue', 'edit_proposal') then
    raise exception 'invalid_kind: % is not a kind of submission', p_kind using errcode = '22023';
  end if;
  if length(email) > 254 or email !~ '^[^@\s<>",;]+@[^@\s<>",;]+\.[^@\s<>",;]+$' then
    raise exception 'invalid_email: a valid email address is required' using errcode = '22023';
  end if;
  if length(coalesce(p_submitter_name, '')) > 200
     or length(coalesce(p_submitter_relationship, '')) > 200
     or length(coalesce(p_submitter_notes, '')) > 2000 then
    raise exception 'too_large: the details about you are too long' using errcode = '22001';
  end if;
  if jsonb_typeof(p_proposed_data) is distinct from 'object'
     or length(p_proposed_data::text) > 20000 then
    raise exception 'too_large: the proposal must be an object of at most 20,000 characters'
      using errcode = '22001';
  end if;
  for k, v in select * from jsonb_each(p_proposed_data) loop
    if not k = any (private.venue_proposal_fields()) then
      raise exception 'invalid_field: % cannot be proposed', k using errcode = '22023';
    end if;
    if jsonb_typeof(v) not in ('string', 'number') or length(v #>> '{}') > 2000 then
      raise exception 'too_large: % must be a text of at most 2,000 characters', k
        using errcode = '22001';
    end if;
    if btrim(v #>> '{}') <> '' then
      clean := clean || jsonb_build_object(k, btrim(v #>> '{}'));
    end if;
  end loop;
  if p_kind = 'edit_proposal' then
    if not exists (select 1 from public.venues where id = p_venue_id) then
      raise exception 'not_found: this venue is not in the directory' using errcode = 'P0002';
    end if;
  elsif coalesce(clean ->> 'name', '') = '' or coalesce(clean ->> 'city', '') = '' then
    raise exception 'invalid_venue: a new venue needs a name and a city' using errcode = '22023';
  end if;

  -- Rate limits, counted under one lock so parallel floods cannot slip past them (V5).
  perform pg_advisory_xact_lock(hashtext('private.venue_submissions'));
  if (select count(*) from private.venue_submissions s
       where private.mailbox_key(s.submitter_email) = private.mailbox_key(email)
         and s.submitted_at > now() - interval '1 hour') >= 5 then
    raise exception 'rate_limited: too many submissions right now, please try again in an hour'
      using errcode = 'PT429';
  end if;
  select count(*) into recent from private.venue_submissions s
   where s.submitted_at > now() - interval '1 hour';
  if recent >= 2000 then
    raise exception 'rate_limited: too many submissions right now, please try again in an hour'
      using errcode = 'PT429';
  end if;
  held := recent >= 200;

  insert into private.venue_submissions (kind, venue_id, proposed_data, submitter_email,
                                        submitter_name, submitter_relationship, submitter_notes,
                                        status, held_for_review, review_notes)
  values (p_kind, case when p_kind = 'edit_proposal' then p_venue_id end, clean, email,
          nullif(btrim(p_submitter_name), ''), nullif(btrim(p_submitter_relationship), ''),
          nullif(btrim(p_submitter_notes), ''),
          case when held then 'pending' else 'unverified' end, held,
          case when held then 'Held for review without a confirmation e-mail: submissions were '
                              'over the hourly limit. The address is not confirmed.' end)
  returning id into new_id;
  return jsonb_build_object('id', new_id, 'held_for_review', held);
end
$$;

-- The request a public advance link names (V7: its hourly allowance answers 429).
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
