-- Private files: nothing is readable through the uploader's memberships any more (S3 of
-- 0900_storage.sql). Anyone may add anyone as a member of their own artist without asking, so
-- the former rule "readers of an artist the uploader belongs to" let a stranger read all of a
-- person's private files by adding that person first. 0900 now defines the rule without it; a
-- database that applied the older rule loses it here (on a new database this runs before 0900
-- and finds nothing to change).
call private.rewrite_function('private.can_read_object(text, text, uuid)',
  '
         or exists (select 1 from public.artist_members m
                     where m.user_id = can_read_object.owner::text
                       and private.can_read_artist(m.artist_id))
         or exists (select 1 from public.artists a
                      join auth.users u on u.email = lower(btrim(a.owner_email))
                     where u.id = can_read_object.owner
                       and private.can_read_artist(a.id))))',
  '))');
