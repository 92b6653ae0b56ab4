-- Grants by e-mail reach only confirmed addresses (A8 of 0002_access_model.sql). Every rule that
-- matches the caller by address goes through private.current_email(), which 0002 now leaves
-- empty until the account's address is confirmed; a database made before gets the same
-- definition here.
call private.rewrite_function('private.current_email()',
  ' select nullif(lower(btrim(auth.email())), '''') ',
  '
  select nullif(lower(btrim(auth.email())), '''')
   where exists (select 1 from auth.users u
                  where u.id = auth.uid() and u.email_confirmed_at is not null)
');
