-- Riders: rider packs of an artist or a tour, their sections, and rider templates.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- An artist's (or a tour's) technical rider.
create table if not exists public.rider_packs (
  id text not null default gen_random_uuid()::text,
  artist_id text,
  artist_name text,
  tour_id text,
  title text,
  type text,
  is_artist_default boolean,
  is_tour_default boolean,
  is_current boolean,
  version text,
  version_name text,
  notes text,
  foh_contact text,
  monitor_contact text,
  tm_contact text,
  pdf_url text,
  channel_notes text,
  custom_backline_categories jsonb,
  party_custom_columns jsonb,
  updated_by text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_packs_pkey primary key (id)
);
create index if not exists rider_packs_updated_at_idx on public.rider_packs (updated_at);

-- The stage plot of a rider pack.
create table if not exists public.rider_stage_plots (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  stage_width text,
  stage_depth text,
  orientation text,
  canvas_json jsonb,
  thumbnail_url text,
  image_url text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_stage_plots_pkey primary key (id),
  constraint rider_stage_plots_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_stage_plots_updated_at_idx on public.rider_stage_plots (updated_at);
create index if not exists rider_stage_plots_rider_pack_id_idx on public.rider_stage_plots (rider_pack_id);

-- One input channel of a rider pack.
create table if not exists public.rider_channels (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  channel_number integer,
  source_name text,
  mic_di text,
  stand text,
  phantom boolean,
  insert text,
  notes text,
  linked_plot_object_id text,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_channels_pkey primary key (id),
  constraint rider_channels_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_channels_updated_at_idx on public.rider_channels (updated_at);
create index if not exists rider_channels_rider_pack_id_idx on public.rider_channels (rider_pack_id);

-- The hospitality section of a rider pack.
create table if not exists public.rider_hospitality (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  text_requirements text,
  accommodation text,
  dietary_notes text,
  buyout_policy text,
  catering_pdf_url text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_hospitality_pkey primary key (id),
  constraint rider_hospitality_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_hospitality_updated_at_idx on public.rider_hospitality (updated_at);
create index if not exists rider_hospitality_rider_pack_id_idx on public.rider_hospitality (rider_pack_id);

-- A backline item of a rider pack.
create table if not exists public.rider_backline (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  category text,
  item text,
  qty integer,
  provided_by text,
  notes text,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_backline_pkey primary key (id),
  constraint rider_backline_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_backline_updated_at_idx on public.rider_backline (updated_at);
create index if not exists rider_backline_rider_pack_id_idx on public.rider_backline (rider_pack_id);

-- A file attached to a rider pack.
create table if not exists public.rider_attachments (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  file_url text,
  file_name text,
  file_type text,
  uploaded_by text,
  category text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_attachments_pkey primary key (id),
  constraint rider_attachments_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_attachments_updated_at_idx on public.rider_attachments (updated_at);
create index if not exists rider_attachments_rider_pack_id_idx on public.rider_attachments (rider_pack_id);

-- A comment on a rider pack.
create table if not exists public.rider_comments (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  section text,
  content text,
  author_email text,
  author_name text,
  resolved boolean,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_comments_pkey primary key (id),
  constraint rider_comments_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_comments_updated_at_idx on public.rider_comments (updated_at);
create index if not exists rider_comments_rider_pack_id_idx on public.rider_comments (rider_pack_id);

-- A stored asset (image, document) of a rider pack.
create table if not exists public.rider_assets (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  asset_type text,
  file_url text,
  file_name text,
  file_type text,
  uploaded_by text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_assets_pkey primary key (id),
  constraint rider_assets_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_assets_updated_at_idx on public.rider_assets (updated_at);
create index if not exists rider_assets_rider_pack_id_idx on public.rider_assets (rider_pack_id);

-- A free section of a rider pack.
create table if not exists public.rider_custom_sections (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  title text,
  body text,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_custom_sections_pkey primary key (id),
  constraint rider_custom_sections_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_custom_sections_updated_at_idx on public.rider_custom_sections (updated_at);
create index if not exists rider_custom_sections_rider_pack_id_idx on public.rider_custom_sections (rider_pack_id);

-- A member of the touring party of a rider pack.
create table if not exists public.rider_party_members (
  id text not null default gen_random_uuid()::text,
  rider_pack_id text,
  name text,
  role text,
  custom_fields jsonb,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_party_members_pkey primary key (id),
  constraint rider_party_members_rider_pack_id_fkey foreign key (rider_pack_id)
    references public.rider_packs (id) on delete cascade
);
create index if not exists rider_party_members_updated_at_idx on public.rider_party_members (updated_at);
create index if not exists rider_party_members_rider_pack_id_idx on public.rider_party_members (rider_pack_id);

-- A reusable rider snapshot (system templates are shared with everyone).
create table if not exists public.rider_templates (
  id text not null default gen_random_uuid()::text,
  name text,
  description text,
  artist_id text,
  is_system_template boolean,
  template_data jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint rider_templates_pkey primary key (id)
);
create index if not exists rider_templates_updated_at_idx on public.rider_templates (updated_at);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- May the caller read a rider pack of a tour or of an artist (by id, else name)?
create or replace function private.can_read_rider_owner(tour_id text, artist_id text, artist_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
        or (tour_id is not null and private.can_read_tour(tour_id))
        or private.can_read_artist(private.artist_id_by_name(artist_id, artist_name))
$$;
revoke execute on function private.can_read_rider_owner(text, text, text) from public;
grant execute on function private.can_read_rider_owner(text, text, text) to anon, authenticated, service_role;

-- May the caller change a rider pack of a tour or of an artist (by id, else name)?
create or replace function private.can_write_rider_owner(tour_id text, artist_id text, artist_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select private.is_app_admin()
        or (tour_id is not null and private.can_write_tour(tour_id))
        or private.can_write_artist(private.artist_id_by_name(artist_id, artist_name))
$$;
revoke execute on function private.can_write_rider_owner(text, text, text) from public;
grant execute on function private.can_write_rider_owner(text, text, text) to anon, authenticated, service_role;

-- Sections of a rider pack follow the pack's tour or artist.
call private.scope_parent_helpers('rider_pack', 'rider_packs', 'rider_pack_id', 'rider_owner',
                                  '{tour_id,artist_id,artist_name}');


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('rider_packs', '{tour_id,artist_id,artist_name}', 'can_read_rider_owner', 'can_write_rider_owner',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_stage_plots', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_channels', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_hospitality', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_backline', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_attachments', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_comments', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_assets', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_custom_sections', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_party_members', '{rider_pack_id}', 'can_read_rider_pack', 'can_write_rider_pack',
                         'Rider readers', 'Rider writers');
call private.scope_table('rider_templates', '{artist_id,created_by,is_system_template}', 'can_read_template', 'can_write_template',
                         'Template readers', 'Template owners');
