-- The venue directory's procedures by persona: public proposals checked and throttled, the
-- confirmation token spent once, moderation and venue edits for super administrators only,
-- spec documents attached by super administrators and writers of a tour playing the venue (with
-- the caller recorded as uploader), and messages whose sender is always the caller.
begin;
\ir lib/fixture.psql
truncate private.venue_submissions;

insert into tests.personas values
  ('app_admin', '00000000-0000-0000-0000-00000000000d', 'appadmin@q.test', 'authenticated');
insert into auth.users (id, email, email_confirmed_at)
values ('00000000-0000-0000-0000-00000000000d', 'appadmin@q.test', now());
insert into public.profiles (id, email, role)
values ('00000000-0000-0000-0000-00000000000d', 'appadmin@q.test', 'admin')
on conflict (id) do update set role = 'admin';

-- Tour A1 plays venue-1 (Hall, Leeds) by name and city, its date is linked to it by id, and a
-- file is stored for it.
update public.tour_dates set name = 'The Hall', city = 'Leeds' where id = 'date-a1';
insert into private.tour_date_venue_links (tour_date_id, venue_id, linked_by)
values ('date-a1', 'venue-1', '00000000-0000-0000-0000-000000000003');
insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-1/1-spec.pdf');
insert into private.venue_submissions (id, kind, proposed_data, submitter_email, status)
values ('sub-new', 'new_venue', '{"name": "Brudenell", "city": "Leeds", "capacity": "400"}',
        'pat@q.test', 'pending'),
       ('sub-edit', 'edit_proposal', '{"phone": "0113 1"}', 'pat@q.test', 'pending');
update private.venue_submissions set venue_id = 'venue-1' where id = 'sub-edit';

create temp table cases (persona text, stmt text, expected text, about text);
grant select on cases to public;

insert into cases
select p.persona, c.stmt, case when p.persona = 'super_role' then c.ok else '42501' end,
       c.about || ' as ' || p.persona
  from (values ('anonymous'), ('stranger'), ('editor'), ('app_admin'), ('super_role')) p(persona),
       (values ($$select public.admin_update_venue('venue-1', '{"curfew": "23:00"}')$$, 'ok:1', 'update a venue'),
               ($$select public.admin_list_venue_submissions('pending')$$, 'ok:2', 'list submissions'),
               ($$select public.admin_reject_venue_submission('sub-edit', null)$$, 'ok:1', 'reject a submission'),
               ($$select public.admin_approve_venue_submission('sub-new', null)$$, 'ok:1', 'approve a submission'),
               ($$select public.admin_remove_venue_spec_pdf('venue-1', 'x')$$, 'ok:1', 'remove a document'),
               ($$select public.admin_delete_venue('venue-1')$$, 'ok:1', 'delete a venue'))
       c(stmt, ok, about);

insert into cases values
  -- Proposals: anyone, known fields only, bounded, a new venue needs a name and a city.
  ('anonymous', $$select public.public_submit_venue('new_venue', null, '{"name": "Key Club", "city": "Leeds"}', 'a@x.test')$$, 'ok:1', 'anyone proposes a venue'),
  ('anonymous', $$select public.public_submit_venue('edit_proposal', 'venue-1', '{}', 'a@x.test')$$, 'ok:1', 'an edit may change nothing'),
  ('anonymous', $$select public.public_submit_venue('edit_proposal', 'nope', '{}', 'a@x.test')$$, 'P0002', 'an edit of a missing venue is refused'),
  ('anonymous', $$select public.public_submit_venue('new_venue', null, '{"name": "Key Club"}', 'a@x.test')$$, '22023', 'a new venue without a city is refused'),
  ('anonymous', $$select public.public_submit_venue('new_venue', null, '{"name": "K", "city": "L", "spec_pdf_urls": "x"}', 'a@x.test')$$, '22023', 'documents cannot be proposed'),
  ('anonymous', $$select public.public_submit_venue('new_venue', null, jsonb_build_object('name', 'K', 'city', 'L', 'curfew', repeat('x', 2001)), 'a@x.test')$$, '22001', 'an oversized field is refused'),
  ('anonymous', $$select public.public_submit_venue('new_venue', null, '{"name": "K", "city": "L"}', 'not-an-address')$$, '22023', 'a submitter needs an address'),
  ('anonymous', $$select 1 from private.venue_submissions$$, '42501', 'nobody reads submissions directly'),
  ('stranger',  $$insert into private.venue_submissions (kind, submitter_email) values ('new_venue', 'a@x.test')$$, '42501', 'nobody writes submissions directly'),
  ('anonymous', $$select * from private.issue_venue_submission_token('sub-new', 't')$$, '42501', 'clients cannot issue tokens'),
  ('super_role', $$select public.admin_update_venue('venue-1', '{"spec_pdf_urls": "[]"}')$$, '22023', 'documents are not edited through the form'),
  ('super_role', $$select public.admin_update_venue('venue-1', '{"capacity": "lots"}')$$, '22P02', 'a capacity must be a number'),
  -- Spec documents (V4).
  ('editor',    $$select public.append_venue_spec_pdf('venue-1', 'http://h/storage/v1/object/public/venue-specs/venue-1/1-spec.pdf', 'Spec')$$, 'ok:1', 'a writer of a tour playing the venue attaches a document'),
  ('tour_viewer', $$select public.append_venue_spec_pdf('venue-1', 'http://h/storage/v1/object/public/venue-specs/venue-1/1-spec.pdf', 'Spec')$$, '42501', 'a reader of another tour cannot attach'),
  ('anonymous', $$select public.append_venue_spec_pdf('venue-1', 'http://h/storage/v1/object/public/venue-specs/venue-1/1-spec.pdf', 'Spec')$$, '42501', 'anonymous callers cannot attach'),
  ('super_role', $$select public.append_venue_spec_pdf('venue-1', 'http://h/storage/v1/object/public/venue-specs/venue-1/missing.pdf', 'Spec')$$, '22023', 'a file that was never stored cannot be attached'),
  ('super_role', $$select public.append_venue_spec_pdf('venue-1', 'javascript:alert(1)//storage/v1/object/public/venue-specs/venue-1/1-spec.pdf', 'x')$$, '22023', 'only http(s) addresses are attached'),
  ('stranger',  $$insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-1/2-x.pdf')$$, '42501', 'a stranger cannot store venue spec files'),
  ('editor',    $$insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-1/2-x.pdf')$$, 'ok:1', 'a writer of a tour playing the venue stores spec files'),
  ('super_role', $$insert into storage.objects (bucket_id, name) values ('venue-specs', 'venue-2/2-x.pdf')$$, 'ok:1', 'a super administrator stores spec files'),
  -- Messages: the sender is the caller.
  ('stranger',  $$insert into public.messages (sender_email, recipient_email, subject) values ('owner@q.test', 'admin', 'hi')$$, 'ok:1', 'a user writes to the administrators');

select plan((select count(*)::int from cases) + 11);

select is(tests.run_as(persona, stmt), expected, persona || ': ' || about) from cases;

-- A forged sender is replaced by the caller's own address, and a recipient cannot change it.
select tests.act_as('stranger');
insert into public.messages (id, sender_email, recipient_email, subject, status)
values ('msg-forged', 'owner@q.test', 'viewer@q.test', 'From the owner?', 'unread');
select tests.act_as('viewer');
update public.messages set sender_email = 'owner@q.test', status = 'read' where id = 'msg-forged';
reset role;
select is((select sender_email || '/' || status from public.messages where id = 'msg-forged'),
          'stranger@q.test/read', 'the stored sender is the caller, and stays so');

-- The attached document names the caller as uploader.
select tests.act_as('editor');
select public.append_venue_spec_pdf('venue-1',
  'http://h/storage/v1/object/public/venue-specs/venue-1/1-spec.pdf', 'Rider.pdf');
reset role;
select is((select spec_pdf_urls -> -1 ->> 'uploaded_by' from public.venues where id = 'venue-1'),
          '00000000-0000-0000-0000-000000000003', 'uploaded_by is the caller');

-- Confirmation: the token is issued once, spent once, and an expired one is refused.
create temp table made (id text);
grant all on made to public;
select tests.act_as('anonymous');
insert into made
select public.public_submit_venue('new_venue', null, '{"name": "Belgrave", "city": "Leeds"}',
                                  'Sam@X.test') ->> 'id';
reset role;
select is((select count(*)::int from private.issue_venue_submission_token((select id from made), 'tok-1')),
          1, 'the first e-mail gets a token');
select is((select count(*)::int from private.issue_venue_submission_token((select id from made), 'tok-2')),
          0, 'a second e-mail for the same submission gets none');
select is((select submitter_email from private.venue_submissions where id = (select id from made)),
          'sam@x.test', 'the token goes to the stored address');
select tests.act_as('super_role');
select is((select count(*)::int from public.admin_list_venue_submissions('pending') l
            where l.id = (select id from made)), 0,
          'an unconfirmed submission is not in the moderators'' queue');
reset role;
select tests.act_as('anonymous');
select public.public_verify_venue_submission('tok-1');
reset role;
select is((select status from private.venue_submissions where id = (select id from made)), 'pending',
          'the submitter confirms with the token');
select is(tests.run_as('anonymous', $$select public.public_verify_venue_submission('tok-1')$$), 'P0002',
          'a spent token answers not_found');

-- Approval publishes the venue with typed fields.
select tests.act_as('super_role');
select is((public.admin_approve_venue_submission('sub-new', 'ok') ->> 'status'), 'approved',
          'a super administrator publishes a new venue');
reset role;
select is((select capacity from public.venues where name = 'Brudenell'), 400,
          'the proposed capacity is stored as a number');

-- Throttling: the sixth proposal from one address within the hour is refused.
select tests.act_as('anonymous');
select public.public_submit_venue('new_venue', null, jsonb_build_object('name', 'Flood ' || n, 'city', 'Leeds'),
                                  'flood@x.test')
  from generate_series(1, 5) n;
reset role;
select is(tests.run_as('anonymous', $$select public.public_submit_venue('new_venue', null, '{"name": "Flood 6", "city": "Leeds"}', 'FLOOD@x.test')$$),
          'PT429', 'a flood from one address is throttled');

select * from finish();
rollback;
