-- Advance conversations carried by a user's connected mailbox: which provider thread holds an
-- advance thread in whose mailbox, and which provider messages are already stored, so a reply is
-- sent into the same conversation and a pulled message is stored once.
--
-- Invariants guarded in this file:
--   M1. Provider ids belong to one user's mailbox; they stay on the server (no request role
--       reads or writes them). The server functions reach them with the service login after
--       checking, as the caller, that the advance thread is theirs to see.
--   M2. A provider message is stored at most once on an advance thread.

create table if not exists private.advance_mailbox_threads (
  thread_id text not null,
  user_id text not null,
  provider text not null,
  provider_thread_id text not null,
  -- The Message-ID of the thread's latest message, which a reply names.
  last_message_id text,
  updated_at timestamptz not null default now(),
  constraint advance_mailbox_threads_pkey primary key (thread_id, user_id),
  constraint advance_mailbox_threads_thread_fkey foreign key (thread_id)
    references public.advance_email_threads (id) on delete cascade
);

create table if not exists private.advance_mailbox_messages (
  provider text not null,
  provider_message_id text not null,
  thread_id text not null,
  stored_at timestamptz not null default now(),
  constraint advance_mailbox_messages_pkey primary key (thread_id, provider, provider_message_id),
  constraint advance_mailbox_messages_thread_fkey foreign key (thread_id)
    references public.advance_email_threads (id) on delete cascade
);

revoke all on table private.advance_mailbox_threads from public, anon, authenticated;
revoke all on table private.advance_mailbox_messages from public, anon, authenticated;
