-- Merchandise: items, prices, stock and its movements, per-show sales and uploads, concessions,
-- seller fees and cash receipts. Show records reach their tour through tour_date_id.

-- ─── Tables ──────────────────────────────────────────────────────────────────────────────────────

-- A merchandise item sold on a tour.
create table if not exists public.merch_items (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  artist_id text,
  name text,
  variants jsonb,
  image_url text,
  sort_order integer,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_items_pkey primary key (id),
  constraint merch_items_tour_id_fkey foreign key (tour_id)
    references public.tours (id) on delete cascade
);
create index if not exists merch_items_updated_at_idx on public.merch_items (updated_at);
create index if not exists merch_items_tour_id_idx on public.merch_items (tour_id);

-- One price of a merchandise item (per variant and currency).
create table if not exists public.merch_prices (
  id text not null default gen_random_uuid()::text,
  item_id text,
  variant text,
  currency text,
  amount numeric,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_prices_pkey primary key (id),
  constraint merch_prices_item_id_fkey foreign key (item_id)
    references public.merch_items (id) on delete cascade
);
create index if not exists merch_prices_updated_at_idx on public.merch_prices (updated_at);
create index if not exists merch_prices_item_id_idx on public.merch_prices (item_id);

-- Stock of one merchandise item and variant.
create table if not exists public.merch_stock (
  id text not null default gen_random_uuid()::text,
  item_id text,
  variant text,
  starting_quantity integer,
  quantity_on_hand integer,
  tour_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_stock_pkey primary key (id),
  constraint merch_stock_item_id_fkey foreign key (item_id)
    references public.merch_items (id) on delete cascade
);
create index if not exists merch_stock_updated_at_idx on public.merch_stock (updated_at);
create index if not exists merch_stock_item_id_idx on public.merch_stock (item_id);

-- An uploaded sales report of a show.
create table if not exists public.merch_sales_uploads (
  id text not null default gen_random_uuid()::text,
  tour_id text,
  tour_date_id text,
  file_url text,
  file_type text,
  file_name text,
  source_platform text,
  reconciled_at text,
  reconciled_by text,
  parsed_data jsonb,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_sales_uploads_pkey primary key (id),
  constraint merch_sales_uploads_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists merch_sales_uploads_updated_at_idx on public.merch_sales_uploads (updated_at);
create index if not exists merch_sales_uploads_tour_date_id_idx on public.merch_sales_uploads (tour_date_id);

-- One sales line of a show.
create table if not exists public.merch_sales (
  id text not null default gen_random_uuid()::text,
  tour_date_id text,
  tour_id text,
  item_id text,
  item_name_raw text,
  variant text,
  quantity integer,
  unit_price numeric,
  currency text,
  payment_method text,
  source text,
  upload_id text,
  sold_at text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_sales_pkey primary key (id),
  constraint merch_sales_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists merch_sales_updated_at_idx on public.merch_sales (updated_at);
create index if not exists merch_sales_tour_date_id_idx on public.merch_sales (tour_date_id);

-- One signed change of merchandise stock.
create table if not exists public.merch_stock_movements (
  id text not null default gen_random_uuid()::text,
  item_id text,
  variant text,
  delta integer,
  reason text,
  notes text,
  tour_date_id text,
  sale_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_stock_movements_pkey primary key (id),
  constraint merch_stock_movements_item_id_fkey foreign key (item_id)
    references public.merch_items (id) on delete cascade
);
create index if not exists merch_stock_movements_updated_at_idx on public.merch_stock_movements (updated_at);
create index if not exists merch_stock_movements_item_id_idx on public.merch_stock_movements (item_id);

-- The venue's merchandise concession for a show.
create table if not exists public.merch_concessions (
  id text not null default gen_random_uuid()::text,
  tour_date_id text,
  structure text,
  percentage numeric,
  flat_amount numeric,
  flat_currency text,
  per_item_amount numeric,
  per_item_currency text,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_concessions_pkey primary key (id),
  constraint merch_concessions_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists merch_concessions_updated_at_idx on public.merch_concessions (updated_at);
create index if not exists merch_concessions_tour_date_id_idx on public.merch_concessions (tour_date_id);

-- The seller's fee for a show.
create table if not exists public.merch_seller_fees (
  id text not null default gen_random_uuid()::text,
  tour_date_id text,
  seller_name text,
  seller_contact text,
  flat_amount numeric,
  flat_currency text,
  percentage numeric,
  notes text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_seller_fees_pkey primary key (id),
  constraint merch_seller_fees_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists merch_seller_fees_updated_at_idx on public.merch_seller_fees (updated_at);
create index if not exists merch_seller_fees_tour_date_id_idx on public.merch_seller_fees (tour_date_id);

-- A signed cash receipt of a show's settlement.
create table if not exists public.merch_cash_receipts (
  id text not null default gen_random_uuid()::text,
  tour_date_id text,
  receipt_type text,
  recipient_name text,
  recipient_contact text,
  amount numeric,
  currency text,
  description text,
  issuer_signature_url text,
  recipient_signature_url text,
  issued_at text,
  budget_entry_id text,
  created_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  updated_at text default to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  created_by text,
  constraint merch_cash_receipts_pkey primary key (id),
  constraint merch_cash_receipts_tour_date_id_fkey foreign key (tour_date_id)
    references public.tour_dates (id) on delete cascade
);
create index if not exists merch_cash_receipts_updated_at_idx on public.merch_cash_receipts (updated_at);
create index if not exists merch_cash_receipts_tour_date_id_idx on public.merch_cash_receipts (tour_date_id);

-- ─── Helpers ─────────────────────────────────────────────────────────────────────────────────────

-- May the caller read a record of a tour (else of an artist)?
create or replace function private.can_read_tour_or_artist(tour_id text, artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case when tour_id is not null then private.can_read_tour(tour_id)
                else private.can_read_artist(artist_id) end
$$;
revoke execute on function private.can_read_tour_or_artist(text, text) from public;
grant execute on function private.can_read_tour_or_artist(text, text) to anon, authenticated, service_role;

-- May the caller change a record of a tour (else of an artist)?
create or replace function private.can_write_tour_or_artist(tour_id text, artist_id text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case when tour_id is not null then private.can_write_tour(tour_id)
                else private.can_write_artist(artist_id) end
$$;
revoke execute on function private.can_write_tour_or_artist(text, text) from public;
grant execute on function private.can_write_tour_or_artist(text, text) to anon, authenticated, service_role;

-- Records of a merchandise item follow the item's tour, else its artist.
call private.scope_parent_helpers('merch_item', 'merch_items', 'item_id', 'tour_or_artist',
                                  '{tour_id,artist_id}');


-- ─── Policies ────────────────────────────────────────────────────────────────────────────────────

call private.scope_table('merch_items', '{tour_id,artist_id}', 'can_read_tour_or_artist', 'can_write_tour_or_artist',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_prices', '{item_id}', 'can_read_merch_item', 'can_write_merch_item',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_stock', '{item_id}', 'can_read_merch_item', 'can_write_merch_item',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_stock_movements', '{item_id}', 'can_read_merch_item', 'can_write_merch_item',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_sales_uploads', '{tour_date_id}', 'can_read_tour_date', 'can_write_tour_date',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_sales', '{tour_date_id}', 'can_read_tour_date', 'can_write_tour_date',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_concessions', '{tour_date_id}', 'can_read_tour_date', 'can_write_tour_date',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_seller_fees', '{tour_date_id}', 'can_read_tour_date', 'can_write_tour_date',
                         'Tour readers', 'Tour writers');
call private.scope_table('merch_cash_receipts', '{tour_date_id}', 'can_read_tour_date', 'can_write_tour_date',
                         'Tour readers', 'Tour writers');
