-- Calendar feed addresses. The address's token is derived by the gateway from its secret, the
-- user id and the feed's generation; this table keeps only the generation and a SHA-256 of the
-- current token, so the feed can find its user without the token being stored. Revoking moves
-- the generation on: the old address stops answering, a new one is handed out.

-- ─── Tables ─────────────────────────────────────────────────────────────────────────────────────

-- One row per user who has asked for a feed address.
create table if not exists private.calendar_feeds (
  user_id uuid not null,
  generation integer not null default 0,
  token_hash text not null,
  constraint calendar_feeds_pkey primary key (user_id),
  constraint calendar_feeds_token_hash_key unique (token_hash),
  constraint calendar_feeds_user_id_fkey foreign key (user_id)
    references auth.users (id) on delete cascade
);
revoke all on private.calendar_feeds from public, anon, authenticated;
