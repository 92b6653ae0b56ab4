-- Columns the front end writes that the tables lacked. Without them every such write is first
-- refused for an unknown column and only lands on the client's strip-and-retry path.

-- A user's derived tour lists, recomputed when an administrator assigns an artist: the tours
-- of every permitted artist (by artist name), those of editor permissions, and the names.
alter table public.profiles add column if not exists accessible_tour_ids jsonb default '[]'::jsonb;
alter table public.profiles add column if not exists editable_tour_ids jsonb default '[]'::jsonb;
alter table public.profiles add column if not exists assigned_artist_names jsonb default '[]'::jsonb;

-- How likely a show's income is; sent (as null when unset) with every income the client writes.
alter table public.income add column if not exists confidence_level numeric;
