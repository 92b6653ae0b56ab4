-- Who a tour's broadcast reaches. Anyone may add anyone as a member of their own artist or
-- tour, or list any address among a tour's assigned users, without asking; a push message
-- reaches a person's own device, so only memberships the person took up themselves count.
--
-- Invariants guarded in this file:
--   P1. A membership (artist_members, tour_members) is accepted when the member themselves
--       wrote their account into it: claiming an invitation, or adding themselves (the creator
--       of an artist or tour). A manager writing someone else's account accepts nothing; a
--       membership moved to another account is no longer accepted.
--   P2. A tour's broadcast recipients are its artist's and its own accepted members, the owner
--       of its artist when that owner made the artist, and holders of an artist permission they
--       took themselves (an accepted team invitation). Assigned users are not recipients.
-- Acceptances live outside the REST schema, so no client writes or forges one.

create table if not exists private.membership_acceptances (
  member_table text not null,
  member_id text not null,
  user_id text not null,
  accepted_at timestamptz not null default now(),
  constraint membership_acceptances_pkey primary key (member_table, member_id, user_id),
  constraint membership_acceptances_table_check
    check (member_table in ('artist_members', 'tour_members'))
);
revoke all on private.membership_acceptances from public, anon, authenticated;
grant all on private.membership_acceptances to service_role;

-- P1: records the member's own acceptance.
create or replace function private.record_membership_acceptance() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if nullif(new.user_id, '') is not null and new.user_id = auth.uid()::text then
    insert into private.membership_acceptances (member_table, member_id, user_id)
    values (tg_table_name, new.id, new.user_id)
    on conflict do nothing;
  end if;
  return new;
end
$$;
revoke execute on function private.record_membership_acceptance() from public;

drop trigger if exists artist_members_acceptance on public.artist_members;
create trigger artist_members_acceptance after insert or update of user_id on public.artist_members
  for each row execute function private.record_membership_acceptance();
drop trigger if exists tour_members_acceptance on public.tour_members;
create trigger tour_members_acceptance after insert or update of user_id on public.tour_members
  for each row execute function private.record_membership_acceptance();

-- Memberships made before acceptances were recorded: those the member wrote, and those whose
-- author is unknown (made before authors were recorded), count as accepted.
insert into private.membership_acceptances (member_table, member_id, user_id)
select 'artist_members', m.id, m.user_id from public.artist_members m
 where nullif(m.user_id, '') is not null and (m.created_by is null or m.created_by = m.user_id)
on conflict do nothing;
insert into private.membership_acceptances (member_table, member_id, user_id)
select 'tour_members', m.id, m.user_id from public.tour_members m
 where nullif(m.user_id, '') is not null and (m.created_by is null or m.created_by = m.user_id)
on conflict do nothing;

-- P2: the accounts a broadcast of this tour reaches.
create or replace function private.push_recipients(p_tour_id text) returns setof text
language sql stable security definer set search_path = ''
as $$
  with t as (select id, private.tour_artist_id(id) as artist_id from public.tours
              where id = p_tour_id)
  select m.user_id from public.artist_members m
    join t on m.artist_id = t.artist_id
    join private.membership_acceptances a
      on a.member_table = 'artist_members' and a.member_id = m.id and a.user_id = m.user_id
  union
  select m.user_id from public.tour_members m
    join private.membership_acceptances a
      on a.member_table = 'tour_members' and a.member_id = m.id and a.user_id = m.user_id
   where m.tour_id = p_tour_id
  union
  select p.id from public.profiles p, t, public.artists ar
   where ar.id = t.artist_id and lower(btrim(p.email)) = lower(btrim(ar.owner_email))
     and (ar.created_by is null or ar.created_by = p.id)
  union
  select p.id from public.profiles p, t, public.artist_permissions ap
   where (ap.artist_id = t.artist_id
          or (ap.artist_id is null and exists (
                select 1 from public.artists a2 where a2.id = t.artist_id
                   and lower(btrim(a2.name)) = lower(btrim(ap.artist_name)))))
     and lower(btrim(p.email)) = lower(btrim(ap.user_email))
     and (ap.created_by is null or ap.created_by = p.id)
$$;
revoke execute on function private.push_recipients(text) from public;
grant execute on function private.push_recipients(text) to service_role;
