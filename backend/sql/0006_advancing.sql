-- Advancing: recipients, form templates, requests to venues, their answers and conversations,
-- the copy of answers into venue-day records, and bookings.
--
-- A venue answering through the public form has no account: its writes go through server
-- functions checking the request's token, never through these policies.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- The advance recipients of one show, per category.
create table if not exists public.advance_contact_groups (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  general_contacts text,
  general_cc_contacts text,
  production_contacts text,
  production_cc_contacts text,
  hospitality_contacts text,
  hospitality_cc_contacts text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_contact_groups_pkey primary key (id),
  constraint advance_contact_groups_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists advance_contact_groups_updated_at_idx on public.advance_contact_groups (updated_at);
create index if not exists advance_contact_groups_tour_id_idx on public.advance_contact_groups (tour_id);

-- An advance questionnaire with its e-mail texts.
create table if not exists public.advance_form_templates (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  artist_id text,
  name text,
  title text,
  description text,
  category text,
  email_body text,
  email_signoff text,
  email_subject text,
  questions_json text,
  template_attachments text,
  version integer,
  is_active boolean,
  attach_rider boolean,
  rider_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_form_templates_pkey primary key (id)
);
create index if not exists advance_form_templates_updated_at_idx on public.advance_form_templates (updated_at);

-- An advance request sent to a venue for one show.
create table if not exists public.advance_requests (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  venue_name text,
  show_date text,
  category text,
  recipient_email text,
  cc_emails text,
  status text,
  sent_at text,
  opened_at text,
  token text,
  expires_at text,
  form_template_version integer,
  template_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_requests_pkey primary key (id),
  constraint advance_requests_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists advance_requests_updated_at_idx on public.advance_requests (updated_at);
create index if not exists advance_requests_tour_id_idx on public.advance_requests (tour_id);

-- A venue's answers to an advance request.
create table if not exists public.advance_responses (
  id text not null default gen_random_uuid()::text,
  advance_request_id text,
  tour_id text,
  venue_id text,
  category text,
  response_data text,
  submitted_at text,
  allocation_status text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_responses_pkey primary key (id),
  constraint advance_responses_advance_request_id_fkey foreign key (advance_request_id)
    references public.advance_requests (id) on delete cascade
);
create index if not exists advance_responses_updated_at_idx on public.advance_responses (updated_at);
create index if not exists advance_responses_advance_request_id_idx on public.advance_responses (advance_request_id);

-- A part of an advance answer assigned to a venue-day record.
create table if not exists public.advance_allocations (
  id text not null default gen_random_uuid()::text,
  advance_request_id text,
  advance_response_id text,
  tour_id text,
  venue_id text,
  category text,
  field_key text,
  target_table text,
  target_id text,
  value jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_allocations_pkey primary key (id),
  constraint advance_allocations_advance_request_id_fkey foreign key (advance_request_id)
    references public.advance_requests (id) on delete cascade
);
create index if not exists advance_allocations_updated_at_idx on public.advance_allocations (updated_at);
create index if not exists advance_allocations_advance_request_id_idx on public.advance_allocations (advance_request_id);

-- The e-mail conversation of one advance request.
create table if not exists public.advance_email_threads (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  venue_id text,
  advance_request_id text,
  category text,
  title text,
  subject text,
  recipient_email text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_email_threads_pkey primary key (id),
  constraint advance_email_threads_advance_request_id_fkey foreign key (advance_request_id)
    references public.advance_requests (id) on delete cascade
);
create index if not exists advance_email_threads_updated_at_idx on public.advance_email_threads (updated_at);
create index if not exists advance_email_threads_advance_request_id_idx on public.advance_email_threads (advance_request_id);
-- The thread's readers are found through its tour.
create index if not exists advance_email_threads_tour_id_idx on public.advance_email_threads (tour_id);

-- One e-mail of an advance conversation.
create table if not exists public.advance_email_messages (
  id text not null default gen_random_uuid()::text,
  thread_id text,
  advance_request_id text,
  direction text,
  sender_email text,
  from_email text,
  to_email text,
  to_emails text,
  cc_emails text,
  subject text,
  body text,
  attachments jsonb,
  sent_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_email_messages_pkey primary key (id),
  constraint advance_email_messages_thread_id_fkey foreign key (thread_id)
    references public.advance_email_threads (id) on delete cascade
);
create index if not exists advance_email_messages_updated_at_idx on public.advance_email_messages (updated_at);
create index if not exists advance_email_messages_thread_id_idx on public.advance_email_messages (thread_id);

-- Which advance answer was copied into which venue-day record.
create table if not exists public.advance_quelvar_mappings (
  id text not null default gen_random_uuid()::text,
  advance_request_id text,
  tour_id text,
  venue_id text,
  question_key text,
  target_table text,
  target_field text,
  target_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_quelvar_mappings_pkey primary key (id),
  constraint advance_quelvar_mappings_advance_request_id_fkey foreign key (advance_request_id)
    references public.advance_requests (id) on delete cascade
);
create index if not exists advance_quelvar_mappings_updated_at_idx on public.advance_quelvar_mappings (updated_at);
create index if not exists advance_quelvar_mappings_advance_request_id_idx on public.advance_quelvar_mappings (advance_request_id);

-- A message on an advance request (from the public form or the tour).
create table if not exists public.advance_messages (
  id text not null default gen_random_uuid()::text,
  advance_request_id text,
  message text,
  sender_email text,
  sender_type text,
  attachments jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_messages_pkey primary key (id),
  constraint advance_messages_advance_request_id_fkey foreign key (advance_request_id)
    references public.advance_requests (id) on delete cascade
);
create index if not exists advance_messages_updated_at_idx on public.advance_messages (updated_at);
create index if not exists advance_messages_advance_request_id_idx on public.advance_messages (advance_request_id);

-- A flight, hotel or transport booking of a tour.
create table if not exists public.advance_bookings (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  booking_type text,
  booking_reference text,
  booking_date text,
  passengers jsonb,
  status text,
  notes text,
  airline_name text,
  flight_number text,
  departure_airport text,
  arrival_airport text,
  departure_time text,
  arrival_time text,
  departure_timezone text,
  arrival_timezone text,
  baggage_allowance text,
  property_name text,
  hotel_address text,
  hotel_phone text,
  hotel_website text,
  check_in_date text,
  check_out_date text,
  number_of_rooms integer,
  room_type text,
  transport_type text,
  transport_provider text,
  pickup_location text,
  dropoff_location text,
  pickup_time text,
  dropoff_time text,
  vehicle_details text,
  file_url text,
  file_name text,
  ai_parsed boolean,
  sync_status text,
  last_synced_at text,
  linked_accommodation_id text,
  linked_travel_info_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint advance_bookings_pkey primary key (id),
  constraint advance_bookings_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists advance_bookings_updated_at_idx on public.advance_bookings (updated_at);
create index if not exists advance_bookings_tour_id_idx on public.advance_bookings (tour_id);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- Records of an advance request, and messages of an advance conversation, follow its tour.
call private.scope_parent_helpers('advance_request', 'advance_requests', 'advance_request_id',
                                  'tour', '{tour_id}');

call private.scope_parent_helpers('email_thread', 'advance_email_threads', 'thread_id', 'tour',
                                  '{tour_id}');


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('advance_contact_groups', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_requests', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_bookings', '{tour_id}', 'can_read_tour', 'can_write_tour',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_form_templates', '{tour_id,artist_id,created_by}', 'can_read_scoped', 'can_write_scoped',
                         'Owners', 'Owners');
call private.scope_table('advance_responses', '{advance_request_id}', 'can_read_advance_request', 'can_write_advance_request',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_allocations', '{advance_request_id}', 'can_read_advance_request', 'can_write_advance_request',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_email_threads', '{advance_request_id}', 'can_read_advance_request', 'can_write_advance_request',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_quelvar_mappings', '{advance_request_id}', 'can_read_advance_request', 'can_write_advance_request',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_messages', '{advance_request_id}', 'can_read_advance_request', 'can_write_advance_request',
                         'Tour readers', 'Tour writers');
call private.scope_table('advance_email_messages', '{thread_id}', 'can_read_email_thread', 'can_write_email_thread',
                         'Tour readers', 'Tour writers');
