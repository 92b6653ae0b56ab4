-- The public venue directory's submissions and its administration.
--
--   V1. Anyone, signed in or not, proposes a new venue or an edit through public_submit_venue;
--       proposals are size-limited (known fields only, bounded text) and rate-limited (per
--       submitter address and in all), and never touch `venues` directly.
--   V2. A proposal waits unconfirmed until its submitter opens the e-mailed link. The link's
--       token is issued once per submission by the server function that sends the e-mail, only
--       to the address stored with the submission; only its SHA-256 is kept, it expires after
--       seven days and is spent by the first confirmation.
--   V3. Only super administrators list, approve and reject submissions and edit, delete or
--       strip documents from directory venues (admin_* procedures).
--   V4. A shared spec document is attached (append_venue_spec_pdf, and the file itself in the
--       venue-specs bucket) by super administrators and by those who may change a show date
--       linked by id to that venue; the entry names the caller as uploader, whatever the client
--       says.

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────

create table if not exists private.venue_submissions (
  id text not null default gen_random_uuid()::text,
  kind text not null,
  venue_id text,
  proposed_data jsonb not null default '{}'::jsonb,
  submitter_email text not null,
  submitter_name text,
  submitter_relationship text,
  submitter_notes text,
  -- unverified → pending (confirmed) → approved | rejected
  status text not null default 'unverified',
  verification_token_hash text,
  verification_sent_at timestamptz,
  verification_expires_at timestamptz,
  verified_at timestamptz,
  review_notes text,
  reviewed_by text,
  reviewed_at text,
  submitted_at timestamptz not null default now(),
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  constraint venue_submissions_pkey primary key (id),
  constraint venue_submissions_kind_check check (kind in ('new_venue', 'edit_proposal')),
  constraint venue_submissions_status_check
    check (status in ('unverified', 'pending', 'approved', 'rejected'))
);
create index if not exists venue_submissions_status_idx on private.venue_submissions (status);
create index if not exists venue_submissions_submitted_at_idx
  on private.venue_submissions (submitted_at);
create index if not exists venue_submissions_email_idx
  on private.venue_submissions (lower(submitter_email), submitted_at);
create unique index if not exists venue_submissions_token_key
  on private.venue_submissions (verification_token_hash);
-- Kept outside the REST schema: reached only through the procedures below (V1-V3).
revoke all on private.venue_submissions from public, anon, authenticated;
grant all on private.venue_submissions to service_role;

-- ─── Helpers ────────────────────────────────────────────────────────────────────────────────

-- The venue fields a public proposal may carry (V1).
create or replace function private.venue_proposal_fields() returns text[]
language sql immutable set search_path = ''
as $$
  select array['name', 'city', 'country', 'region', 'postcode', 'address', 'venue_type',
               'capacity', 'cap_band', 'capacity_notes', 'age_restriction', 'phone', 'website',
               'production_office_phone', 'box_office_phone', 'loading_dock_info',
               'parking_info', 'wifi_info', 'freight_elevator', 'curfew', 'quiet_hours',
               'stage_dimensions', 'power_info', 'pa_system', 'console', 'monitor_system',
               'backline_available', 'patch_info', 'tech_specs_url', 'accessibility_url',
               'accessibility_notes']
$$;
revoke execute on function private.venue_proposal_fields() from public;

-- The venue fields the administrators' form edits.
create or replace function private.venue_admin_fields() returns text[]
language sql immutable set search_path = ''
as $$ select private.venue_proposal_fields() || array['google_place_id', 'google_maps_url'] $$;
revoke execute on function private.venue_admin_fields() from public;

-- Writes text values onto a venue's allowed columns, typed as the column is; an empty text
-- clears the column. Unknown keys are refused.
create or replace function private.apply_venue_fields(p_venue_id text, p_fields jsonb,
                                                      p_allowed text[])
returns void
language plpgsql security definer set search_path = ''
as $$
declare
  k text;
  v jsonb;
  col_type text;
begin
  if jsonb_typeof(p_fields) is distinct from 'object' then
    raise exception 'invalid_fields: the changes must be an object' using errcode = '22023';
  end if;
  for k, v in select * from jsonb_each(p_fields) loop
    if not k = any (p_allowed) then
      raise exception 'invalid_field: % cannot be changed here', k using errcode = '22023';
    end if;
    select format_type(a.atttypid, a.atttypmod) into col_type
      from pg_attribute a
     where a.attrelid = 'public.venues'::regclass and a.attname = k and not a.attisdropped;
    begin
      execute format('update public.venues set %I = nullif(btrim($1), '''')::%s where id = $2',
                     k, col_type)
        using case jsonb_typeof(v) when 'null' then null when 'string' then v #>> '{}'
                                   else v::text end,
              p_venue_id;
    exception when invalid_text_representation or numeric_value_out_of_range then
      raise exception 'invalid_value: % must be a number', k using errcode = '22P02';
    end;
  end loop;
  update public.venues set updated_at = private.now_text() where id = p_venue_id;
end
$$;
revoke execute on function private.apply_venue_fields(text, jsonb, text[]) from public;

-- Refuses callers who are not super administrators (V3).
create or replace function private.require_super_admin() returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_super_admin() then
    raise exception 'not_authorised: only Quelvar Suite admins may do this' using errcode = '42501';
  end if;
end
$$;
revoke execute on function private.require_super_admin() from public;
grant execute on function private.require_super_admin() to anon, authenticated, service_role;

-- Words of a venue or place name: lower case, letters and digits only, without stop words.
create or replace function private.venue_words(t text) returns text[]
language sql immutable set search_path = ''
as $$
  select coalesce(array_agg(distinct w), '{}')
    from regexp_split_to_table(regexp_replace(lower(coalesce(t, '')), '[^a-z0-9\s]+', ' ', 'g'),
                               '\s+') as w
   where w <> '' and w <> all (array['the', 'a', 'an', 'le', 'la', 'el', 'il', 'of', 'and',
                                     'at', 'on', 'in'])
$$;
revoke execute on function private.venue_words(text) from public;
grant execute on function private.venue_words(text) to anon, authenticated, service_role;

-- Does the tour date play this directory venue? By place id when the date has one, else by
-- the same city and name words of which one side holds the other (the pages' own matching).
create or replace function private.date_plays_venue(d public.tour_dates, v public.venues)
returns boolean
language sql stable set search_path = ''
as $$
  select case
    when nullif(btrim(d.google_place_id), '') is not null then d.google_place_id = v.google_place_id
    when nullif(btrim(d.name), '') is null or nullif(btrim(d.city), '') is null then false
    when nullif(btrim(d.country), '') is not null and d.country is distinct from v.country then false
    when regexp_replace(lower(d.city), '[^a-z0-9]', '', 'g')
         <> regexp_replace(lower(coalesce(v.city, '')), '[^a-z0-9]', '', 'g') then false
    else (with w as (
            select array(select unnest(private.venue_words(d.name))
                         except select unnest(private.venue_words(d.city))) as date_words,
                   array(select unnest(private.venue_words(v.name))
                         except select unnest(private.venue_words(d.city))) as venue_words)
          select cardinality(date_words) > 0 and cardinality(venue_words) > 0
             and (date_words <@ venue_words or venue_words <@ date_words)
            from w)
  end
$$;
revoke execute on function private.date_plays_venue(public.tour_dates, public.venues) from public;
grant execute on function private.date_plays_venue(public.tour_dates, public.venues)
  to anon, authenticated, service_role;

-- May the caller attach shared spec documents to this venue (V4)? The rule, which needs the
-- links from tour dates to venues, is private.may_contribute_to_venue (venue writes migration).
create or replace function private.can_attach_venue_spec(p_venue_id text) returns boolean
language plpgsql stable security definer set search_path = ''
as $$ begin return private.may_contribute_to_venue(p_venue_id); end $$;
revoke execute on function private.can_attach_venue_spec(text) from public;
grant execute on function private.can_attach_venue_spec(text) to anon, authenticated, service_role;

-- Issues the confirmation token of a submission once (V2): stores its SHA-256 and answers what
-- the e-mail needs, or nothing when the submission is unknown, confirmed or already mailed.
-- Called by the server function only (not granted to clients).
create or replace function private.issue_venue_submission_token(p_submission_id text,
                                                                p_token text)
returns table (submitter_email text, kind text, venue_id text, venue_name text)
language sql volatile security definer set search_path = ''
as $$
  update private.venue_submissions s
     set verification_token_hash = encode(sha256(convert_to(p_token, 'UTF8')), 'hex'),
         verification_sent_at = now(),
         verification_expires_at = now() + interval '7 days',
         updated_at = private.now_text()
   where s.id = p_submission_id and s.status = 'unverified' and s.verification_sent_at is null
  returning s.submitter_email, s.kind, s.venue_id,
            coalesce((select v.name from public.venues v where v.id = s.venue_id),
                     s.proposed_data ->> 'name')
$$;
revoke execute on function private.issue_venue_submission_token(text, text) from public;
grant execute on function private.issue_venue_submission_token(text, text) to service_role;

-- ─── Public procedures ──────────────────────────────────────────────────────────────────────

-- A proposal from the public directory (V1). Answers { id }; the token never leaves the server.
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

  -- Rate limits, counted under one lock so parallel floods cannot slip past them.
  perform pg_advisory_xact_lock(hashtext('private.venue_submissions'));
  if (select count(*) from private.venue_submissions s
       where lower(s.submitter_email) = email and s.submitted_at > now() - interval '1 hour') >= 5
     or (select count(*) from private.venue_submissions s
          where s.submitted_at > now() - interval '1 hour') >= 200 then
    raise exception 'rate_limited: too many submissions right now, please try again in an hour'
      using errcode = '54000';
  end if;

  insert into private.venue_submissions (kind, venue_id, proposed_data, submitter_email,
                                        submitter_name, submitter_relationship, submitter_notes)
  values (p_kind, case when p_kind = 'edit_proposal' then p_venue_id end, clean, email,
          nullif(btrim(p_submitter_name), ''), nullif(btrim(p_submitter_relationship), ''),
          nullif(btrim(p_submitter_notes), ''))
  returning id into new_id;
  return jsonb_build_object('id', new_id);
end
$$;
revoke execute on function public.public_submit_venue(text, text, jsonb, text, text, text, text)
  from public;
grant execute on function public.public_submit_venue(text, text, jsonb, text, text, text, text)
  to anon, authenticated, service_role;

-- The submitter confirms from the e-mailed link (V2). Answers { id, kind, venue_id }.
create or replace function public.public_verify_venue_submission(p_token text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s private.venue_submissions;
begin
  update private.venue_submissions v
     set status = 'pending', verified_at = now(), verification_token_hash = null,
         updated_at = private.now_text()
   where v.verification_token_hash = encode(sha256(convert_to(coalesce(p_token, ''), 'UTF8')), 'hex')
     and v.status = 'unverified' and v.verification_expires_at > now()
  returning * into s;
  if s.id is null then
    raise exception 'not_found: unknown or expired confirmation link' using errcode = 'P0002';
  end if;
  return jsonb_build_object('id', s.id, 'kind', s.kind, 'venue_id', s.venue_id);
end
$$;
revoke execute on function public.public_verify_venue_submission(text) from public;
grant execute on function public.public_verify_venue_submission(text)
  to anon, authenticated, service_role;

-- ─── Administration (V3, V4) ────────────────────────────────────────────────────────────────

create or replace function public.admin_update_venue(p_venue_id text, p_patch jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  perform private.require_super_admin();
  if not exists (select 1 from public.venues where id = p_venue_id) then
    raise exception 'not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  perform private.apply_venue_fields(p_venue_id, p_patch, private.venue_admin_fields());
  return (select to_jsonb(v) from public.venues v where v.id = p_venue_id);
end
$$;
revoke execute on function public.admin_update_venue(text, jsonb) from public;
grant execute on function public.admin_update_venue(text, jsonb)
  to anon, authenticated, service_role;

create or replace function public.admin_delete_venue(p_venue_id text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  perform private.require_super_admin();
  delete from public.venues where id = p_venue_id;
  if not found then
    raise exception 'not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
end
$$;
revoke execute on function public.admin_delete_venue(text) from public;
grant execute on function public.admin_delete_venue(text) to anon, authenticated, service_role;

-- Attaches a stored file of the venue-specs bucket to the venue (V4). The address must be the
-- public address of an object under "<venue id>/" that exists.
create or replace function public.append_venue_spec_pdf(p_venue_id text, p_url text,
                                                        p_filename text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  object_name text := split_part(substring(coalesce(p_url, '')
                                           from '^https?://[^/]+/storage/v1/object/public/venue-specs/(.+)$'),
                                 '?', 1);
  entry jsonb;
  result jsonb;
begin
  if not private.can_attach_venue_spec(p_venue_id) then
    raise exception 'not_authorised: you may not attach documents to this venue'
      using errcode = '42501';
  end if;
  if object_name is null or split_part(object_name, '/', 1) <> p_venue_id
     or not exists (select 1 from storage.objects o
                     where o.bucket_id = 'venue-specs' and o.name = object_name) then
    raise exception 'invalid_url: the document must be stored for this venue in venue-specs'
      using errcode = '22023';
  end if;
  entry := jsonb_build_object('url', p_url,
                              'filename', left(coalesce(nullif(btrim(p_filename), ''), 'Venue spec'), 255),
                              'uploaded_at', private.now_text(),
                              'uploaded_by', auth.uid()::text);
  update public.venues v
     set spec_pdf_urls = case jsonb_typeof(v.spec_pdf_urls) when 'array' then v.spec_pdf_urls
                                                            else '[]'::jsonb end || entry,
         updated_at = private.now_text()
   where v.id = p_venue_id
  returning v.spec_pdf_urls into result;
  return result;
end
$$;
revoke execute on function public.append_venue_spec_pdf(text, text, text) from public;
grant execute on function public.append_venue_spec_pdf(text, text, text)
  to anon, authenticated, service_role;

create or replace function public.admin_remove_venue_spec_pdf(p_venue_id text, p_url text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  result jsonb;
begin
  perform private.require_super_admin();
  update public.venues v
     set spec_pdf_urls = coalesce((select jsonb_agg(e) from jsonb_array_elements(
                                     case jsonb_typeof(v.spec_pdf_urls) when 'array'
                                       then v.spec_pdf_urls else '[]'::jsonb end) e
                                   where e ->> 'url' is distinct from p_url), '[]'::jsonb),
         updated_at = private.now_text()
   where v.id = p_venue_id
  returning v.spec_pdf_urls into result;
  if not found then
    raise exception 'not_found: this venue is not in the directory' using errcode = 'P0002';
  end if;
  return result;
end
$$;
revoke execute on function public.admin_remove_venue_spec_pdf(text, text) from public;
grant execute on function public.admin_remove_venue_spec_pdf(text, text)
  to anon, authenticated, service_role;

-- Confirmed submissions of one status, newest first, each with the venue it proposes to change
-- as it stands now (null for new venues and removed ones). Unconfirmed ones are not listed.
create or replace function public.admin_list_venue_submissions(p_status text default 'pending')
returns table (id text, kind text, venue_id text, proposed_data jsonb, submitter_email text,
               submitter_name text, submitter_relationship text, submitter_notes text,
               status text, review_notes text, created_at text, venue jsonb)
language plpgsql security definer set search_path = ''
as $$
begin
  perform private.require_super_admin();
  return query
    select s.id, s.kind, s.venue_id, s.proposed_data, s.submitter_email, s.submitter_name,
           s.submitter_relationship, s.submitter_notes, s.status, s.review_notes, s.created_at,
           (select to_jsonb(v) from public.venues v where v.id = s.venue_id)
      from private.venue_submissions s
     where s.status = coalesce(p_status, 'pending') and s.status <> 'unverified'
     order by s.submitted_at desc;
end
$$;
revoke execute on function public.admin_list_venue_submissions(text) from public;
grant execute on function public.admin_list_venue_submissions(text)
  to anon, authenticated, service_role;

-- Publishes a new venue or applies an edit proposal. Answers { id, status, venue_id }.
create or replace function public.admin_approve_venue_submission(p_submission_id text,
                                                                 p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  s private.venue_submissions;
  target text;
begin
  perform private.require_super_admin();
  select * into s from private.venue_submissions where id = p_submission_id for update;
  if s.id is null or s.status <> 'pending' then
    raise exception 'not_found: no confirmed submission waits under this id' using errcode = 'P0002';
  end if;
  if s.kind = 'new_venue' then
    begin
      insert into public.venues (name, city, created_by)
      values (s.proposed_data ->> 'name', s.proposed_data ->> 'city', auth.uid()::text)
      returning id into target;
    exception when unique_violation then
      raise exception 'duplicate: a venue with this name and city is already in the directory'
        using errcode = '23505';
    end;
  else
    target := s.venue_id;
    if not exists (select 1 from public.venues where id = target) then
      raise exception 'not_found: the venue of this proposal was removed' using errcode = 'P0002';
    end if;
  end if;
  perform private.apply_venue_fields(target, s.proposed_data, private.venue_proposal_fields());
  update private.venue_submissions
     set status = 'approved', venue_id = target, review_notes = p_notes,
         reviewed_by = auth.uid()::text, reviewed_at = private.now_text(),
         updated_at = private.now_text()
   where id = s.id;
  return jsonb_build_object('id', s.id, 'status', 'approved', 'venue_id', target);
end
$$;
revoke execute on function public.admin_approve_venue_submission(text, text) from public;
grant execute on function public.admin_approve_venue_submission(text, text)
  to anon, authenticated, service_role;

create or replace function public.admin_reject_venue_submission(p_submission_id text,
                                                                p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  perform private.require_super_admin();
  update private.venue_submissions
     set status = 'rejected', review_notes = p_notes, reviewed_by = auth.uid()::text,
         reviewed_at = private.now_text(), updated_at = private.now_text()
   where id = p_submission_id and status in ('unverified', 'pending');
  if not found then
    raise exception 'not_found: no open submission under this id' using errcode = 'P0002';
  end if;
  return jsonb_build_object('id', p_submission_id, 'status', 'rejected');
end
$$;
revoke execute on function public.admin_reject_venue_submission(text, text) from public;
grant execute on function public.admin_reject_venue_submission(text, text)
  to anon, authenticated, service_role;

-- ─── Stored spec documents (V4) ─────────────────────────────────────────────────────────────
-- The bucket is public for reading; writing a file under "<venue id>/" takes the right to
-- attach documents to that venue, on top of the general storage rules. The storage tables of a
-- local cluster are made by a later migration, which calls this again once they exist.
create or replace procedure private.guard_venue_spec_files()
language plpgsql set search_path = ''
as $$
begin
  if to_regclass('storage.objects') is null then
    return;
  end if;
  drop policy if exists "Venue spec files are written by those who may attach them" on storage.objects;
  create policy "Venue spec files are written by those who may attach them" on storage.objects
    as restrictive for insert to authenticated
    with check (bucket_id <> 'venue-specs'
                or private.can_attach_venue_spec(split_part(name, '/', 1)));
  drop policy if exists "Venue spec files are replaced by those who may attach them" on storage.objects;
  create policy "Venue spec files are replaced by those who may attach them" on storage.objects
    as restrictive for update to authenticated
    using (bucket_id <> 'venue-specs' or private.can_attach_venue_spec(split_part(name, '/', 1)))
    with check (bucket_id <> 'venue-specs'
                or private.can_attach_venue_spec(split_part(name, '/', 1)));
  drop policy if exists "Venue spec files are removed by super administrators" on storage.objects;
  create policy "Venue spec files are removed by super administrators" on storage.objects
    as restrictive for delete to authenticated
    using (bucket_id <> 'venue-specs' or private.is_super_admin());
end
$$;
revoke execute on procedure private.guard_venue_spec_files() from public;
call private.guard_venue_spec_files();
