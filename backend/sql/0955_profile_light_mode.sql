-- The user's light or dark mode, kept with the account: the layout saves it on every switch and
-- a device without a stored choice starts in it. Null means never chosen (the page is dark).
alter table public.profiles add column if not exists light_mode boolean;
