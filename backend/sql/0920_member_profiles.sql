-- Remote procedures of memberships that need to read beyond the caller's own rows.

-- ─── Procedures ─────────────────────────────────────────────────────────────────────────────

-- The profiles (user id, e-mail, full name) of an artist's members, for the member list of
-- someone who may read the artist. Profiles of other users are otherwise hidden by row
-- security; this procedure shows only the members of one artist, and only to its readers.
create or replace function public.get_artist_member_profiles(p_artist_id text)
returns table (user_id text, email text, full_name text)
language plpgsql stable security definer set search_path = ''
as $$
begin
  if p_artist_id is null or not private.can_read_artist(p_artist_id) then
    raise exception 'You may not read the members of this artist'
      using errcode = '42501';
  end if;
  return query
    select p.id, p.email, p.full_name
      from public.profiles p
     where p.id in (select m.user_id from public.artist_members m
                     where m.artist_id = p_artist_id and m.user_id is not null)
     order by p.email;
end
$$;
revoke execute on function public.get_artist_member_profiles(text) from public, anon;
grant execute on function public.get_artist_member_profiles(text) to authenticated, service_role;
