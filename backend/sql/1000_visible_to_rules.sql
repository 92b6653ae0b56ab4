-- Guest-list entries and attachments listed for particular people: who reads and changes them.
--
-- Invariants guarded in this file:
--   V7. A guest-list entry or an attachment whose visible_to lists e-mail addresses is read only
--       by the users it lists, whatever their right on the tour: writing the tour (editor,
--       administrator) does not open it. The one who added it (the guest's requester, the file's
--       uploader) reads it too, as they already know what it holds. An open list (missing, not
--       a list, or empty) is read by every tour reader, as before.
--   V8. A record of V7 that the caller may not read is neither changed nor deleted by them,
--       even by a statement that reads none of its columns (an unfiltered update or delete).
--   Restrictive policies, so they only ever take away: beside the read rule of 0200 (tour
--   writers or listed users), which they narrow to the listed users and the author.

-- V7, V8: one rule per table, for reading, changing and deleting.
do $$
declare
  tbl text;
  rule text;
  visible text;
  cmd text;
begin
  foreach tbl in array array['guest_list_entries', 'quelvar_attachments'] loop
    visible := case tbl
      when 'guest_list_entries' then
        'private.lists_caller_email(visible_to) '
        'or lower(btrim(requested_by)) = (select private.current_email())'
      else
        'private.lists_caller_email(visible_to) '
        'or uploaded_by = (select auth.uid())::text'
    end;
    foreach cmd in array array['select', 'update', 'delete'] loop
      rule := format('Listed records: %s by listed users and the author', cmd);
      execute format('drop policy if exists %I on public.%I', rule, tbl);
      execute format('create policy %I on public.%I as restrictive for %s to authenticated '
                     'using (%s)%s', rule, tbl, cmd, visible,
                     -- A record changed to name only others leaves the caller's sight: allowed.
                     case when cmd = 'update' then ' with check (true)' else '' end);
    end loop;
  end loop;
end
$$;
