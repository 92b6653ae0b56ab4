-- Whether an advance request's e-mail is still waiting in the outbox: with no mail server set up
-- the send function only queues it, and the advance page must not call the venue "sent" (the
-- link has not reached anyone). The send function writes it as the delivery answers: true when
-- queued, false once handed to the mail server. Rows from before it are read as delivered.
alter table public.advance_requests add column if not exists email_queued boolean;
