-- Who reads which artists, as one array the rule compares ids with, so that reading the table
-- (the artist list, a device's pull) goes through its primary key to the caller's artists
-- instead of asking the rule of every artist of every team. Included by 0270_row_rule_sets.sql
-- and by 1022_artist_reads.sql; re-running it changes nothing.

-- The artists the caller reads: every one for administrators; else those they hold a role on
-- and those they are invited to.
create or replace function private.artist_read_ids() returns setof text
language plpgsql stable security definer set search_path = '' rows 10
as $$
begin
  if private.is_app_admin() then
    return query select a.id from public.artists a;
  else
    return query
    select x.id from private.readable_artist_ids() as x(id)
    union
    select x.id from private.invited_artist_ids() as x(id);
  end if;
end
$$;
revoke execute on function private.artist_read_ids() from public;
grant execute on function private.artist_read_ids() to anon, authenticated, service_role;

alter policy "Artist readers and invitees can read artists" on public.artists
  using (id = any (array(select private.artist_read_ids())));
