-- Reading artists, teams and team members called a security-definer function once for every
-- row of the table, whoever the caller: listing one user's artists cost a look-up per artist of
-- every team (about a quarter of a millisecond each, so seconds once the table holds tens of
-- thousands). Such a function is never inlined. The same rules are now written as sets of ids
-- worked out once per statement, as the readable artist and tour sets already are; who may read
-- what is unchanged.

create or replace function private.invited_artist_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
declare
  me text := private.current_email();
begin
  if me is null then
    return;
  end if;
  return query
  select m.artist_id from public.artist_members m
   where nullif(m.user_id, '') is null and lower(btrim(m.invited_email)) = me;
end
$$;
revoke execute on function private.invited_artist_ids() from public;
grant execute on function private.invited_artist_ids() to anon, authenticated, service_role;

create or replace function private.member_team_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
declare
  me text := private.current_email();
  uid text := auth.uid()::text;
begin
  return query
  select m.team_id from public.team_members m
   where m.user_id = uid or (me is not null and lower(btrim(m.user_email)) = me);
end
$$;
revoke execute on function private.member_team_ids() from public;
grant execute on function private.member_team_ids() to anon, authenticated, service_role;

create or replace function private.invited_team_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
declare
  me text := private.current_email();
begin
  if me is null then
    return;
  end if;
  return query
  select i.team_id from public.invitations i
   where i.status = 'pending' and lower(btrim(i.invited_email)) = me;
end
$$;
revoke execute on function private.invited_team_ids() from public;
grant execute on function private.invited_team_ids() to anon, authenticated, service_role;

create or replace function private.owned_team_ids() returns setof text
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
  select t.id from public.teams t where t.owner_user_id = auth.uid()::text;
end
$$;
revoke execute on function private.owned_team_ids() from public;
grant execute on function private.owned_team_ids() to anon, authenticated, service_role;

\ir lib/artist_reads.sql

alter policy "Owners, members and invitees can read teams" on public.teams
  using (owner_user_id = (select auth.uid())::text or id in (select private.member_team_ids())
         or id in (select private.invited_team_ids()) or (select private.is_app_admin()));

alter policy "Team owners and members can read team members" on public.team_members
  using (team_id in (select private.owned_team_ids()) or team_id in (select private.member_team_ids())
         or (select private.is_app_admin()));
