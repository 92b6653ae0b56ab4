-- Advance documents in the public `attachments` bucket: the tour's own files under
-- "advance-attachments/<tour id>/" and a venue's uploads under "advance-responses/<request id>/".
-- The bucket's public flag opens its other objects to everyone; these two folders hold
-- contracts and riders, so they follow their tour instead. A venue receives the tour's files
-- inside the advance e-mail and reaches its own uploads through the form's token, so neither
-- needs an open address; the tour's team opens them through signed addresses.
--
-- Invariants guarded in this file:
--   A1. An object under "advance-attachments/<tour>/" is read (listed, downloaded, signed) only
--       by whoever may read that tour; one under "advance-responses/<request>/" only by whoever
--       may read the request's tour. Anonymous callers read neither.
--   A2. Such objects are written (created, replaced, removed) only by whoever may change that
--       tour; venues' uploads are stored by the advance server function, not by clients.
-- Both are restrictive policies beside the storage rules, so they only ever take away.

-- The tour an advance document is filed under, or null when the name is not one (A1, A2).
-- An advance name without a known tour answers '' so that no rule passes for it.
create or replace function private.advance_object_tour(bucket_id text, name text) returns text
language sql stable security definer set search_path = ''
as $$
  select case
    when advance_object_tour.bucket_id <> 'attachments' then null
    when split_part(advance_object_tour.name, '/', 1) = 'advance-attachments'
      then coalesce(nullif(split_part(advance_object_tour.name, '/', 2), ''), '')
    when split_part(advance_object_tour.name, '/', 1) = 'advance-responses'
      then coalesce((select r.tour_id from public.advance_requests r
                      where r.id = split_part(advance_object_tour.name, '/', 2)), '')
  end
$$;
revoke execute on function private.advance_object_tour(text, text) from public;
grant execute on function private.advance_object_tour(text, text)
  to anon, authenticated, service_role;

create or replace function private.can_read_advance_object(bucket_id text, name text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.advance_object_tour(bucket_id, name) is null
      or (auth.uid() is not null
          and (private.is_app_admin()
               or private.can_read_tour(private.advance_object_tour(bucket_id, name))))
$$;
revoke execute on function private.can_read_advance_object(text, text) from public;
grant execute on function private.can_read_advance_object(text, text)
  to anon, authenticated, service_role;

create or replace function private.can_write_advance_object(bucket_id text, name text)
returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.advance_object_tour(bucket_id, name) is null
      or (auth.uid() is not null
          and (private.is_app_admin()
               or private.can_write_tour(private.advance_object_tour(bucket_id, name))))
$$;
revoke execute on function private.can_write_advance_object(text, text) from public;
grant execute on function private.can_write_advance_object(text, text)
  to anon, authenticated, service_role;

drop policy if exists "Advance documents are read by their tour" on storage.objects;
create policy "Advance documents are read by their tour" on storage.objects
  as restrictive for select to anon, authenticated
  using (private.can_read_advance_object(bucket_id, name));
drop policy if exists "Advance documents are stored by their tour's writers" on storage.objects;
create policy "Advance documents are stored by their tour's writers" on storage.objects
  as restrictive for insert to authenticated
  with check (private.can_write_advance_object(bucket_id, name));
drop policy if exists "Advance documents are replaced by their tour's writers" on storage.objects;
create policy "Advance documents are replaced by their tour's writers" on storage.objects
  as restrictive for update to authenticated
  using (private.can_write_advance_object(bucket_id, name))
  with check (private.can_write_advance_object(bucket_id, name));
drop policy if exists "Advance documents are removed by their tour's writers" on storage.objects;
create policy "Advance documents are removed by their tour's writers" on storage.objects
  as restrictive for delete to authenticated
  using (private.can_write_advance_object(bucket_id, name));
