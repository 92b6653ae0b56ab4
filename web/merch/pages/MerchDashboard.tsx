import { useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import {
  Button,
  createPageUrl,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  getTourIdFromUrl,
  Input,
  savePdf,
  savedOrThrow,
  toast,
  useConfirm,
} from "../../kit";
import { useModuleBackUrl, useModuleGate } from "../../identity";
import { StorageImage } from "../../sync";
import { byName, variantsOf, type Row } from "../inventory";
import { createLogger } from "../../data/logger";
import { cardProcessorOf } from "../settlement";
import { loadLogo } from "../logo";
import {
  tourSummary,
  tourSummaryFileName,
  tourSummaryPdf,
} from "../tourSummary";
import {
  merchRepo as repo,
  readNight,
  refreshMerch,
  useInventory,
  useRecord,
  useTourDates,
} from "../data";
import { num, symbolOf } from "../money";
import { ItemEditor } from "../components/ItemEditor";
import {
  AdjustStockDialog,
  ImportDialog,
  ReconcileDialog,
} from "../components/StockDialogs";
import { InventoryExportDialog } from "../components/InventoryExport";
import { PricelistDialog } from "../components/PricelistDialog";
import { messageOf, plural } from "../components/ui";

const log = createLogger("MerchDashboard");

const readOpen = (key: string) => localStorage.getItem(key) !== "false";

function Foldable({
  storageKey,
  title,
  count,
  children,
}: {
  storageKey: string;
  title: string;
  count: string;
  children: React.ReactNode;
}) {
  const [open, setOpen] = useState(() => readOpen(storageKey));
  return (
    <section className="rounded-lg border p-3">
      <button
        type="button"
        className="flex w-full items-center gap-2 text-left"
        aria-expanded={open}
        onClick={() => {
          localStorage.setItem(storageKey, String(!open));
          setOpen(!open);
        }}
      >
        <h2 className="text-lg font-semibold">{title}</h2>
        <span className="text-sm text-muted-foreground">· {count}</span>
      </button>
      {open && <div className="mt-3 flex flex-col gap-2">{children}</div>}
    </section>
  );
}

export const initialOf = (name: unknown) =>
  (String(name ?? "").trim()[0] ?? "M").toUpperCase();

export function ItemPicture({ item }: { item: Row }) {
  return item.image_url ? (
    <StorageImage
      src={String(item.image_url)}
      alt=""
      className="h-10 w-10 rounded object-cover"
    />
  ) : (
    <span className="flex h-10 w-10 items-center justify-center rounded bg-muted font-semibold">
      {initialOf(item.name)}
    </span>
  );
}

const shortDay = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
  timeZone: "UTC",
});

export default function MerchDashboard() {
  useLocation();
  const tourId = getTourIdFromUrl() ?? "";
  const gate = useModuleGate("merch", tourId);
  const qc = useQueryClient();
  const confirm = useConfirm();
  const tour = useRecord("Tour", tourId);
  const artist = useRecord("Artist", String(tour.data?.artist_id ?? ""));
  const inventory = useInventory(tourId);
  const dates = useTourDates(tourId);
  const backUrl = useModuleBackUrl({
    tour: tour.data as { id?: string; artist_name?: string | null } | null,
  });
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<{ item: Row | null } | null>(null);
  const [adjusting, setAdjusting] = useState<Row | null>(null);
  const [dialog, setDialog] = useState<
    "import" | "reconcile" | "export" | "pricelist" | null
  >(null);
  const [summarising, setSummarising] = useState(false);

  const inv = inventory.data ?? { items: [], prices: [], stock: [] };
  const artistId = (tour.data?.artist_id as string | undefined) ?? null;
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return [...inv.items]
      .filter(
        (i) =>
          !q ||
          String(i.name ?? "")
            .toLowerCase()
            .includes(q) ||
          variantsOf(i).some((v) => v.toLowerCase().includes(q)),
      )
      .sort(byName);
  }, [inv.items, search]);

  if (!tourId || gate.allowed !== true)
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-6 w-6 animate-spin" aria-label="Loading" />
      </div>
    );

  const deleteItem = async (item: Row) => {
    const ok = await confirm({
      title: "Delete merch item",
      message: `Delete "${String(item.name ?? "")}"? Prices and stock for it will be removed too.`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      for (const p of inv.prices.filter((p) => p.item_id === item.id))
        await repo("MerchPrice").delete(p.id);
      for (const s of inv.stock.filter((s) => s.item_id === item.id))
        await repo("MerchStock").delete(s.id);
      await repo("MerchItem").delete(item.id);
      await refreshMerch(qc, tourId);
      toast({ title: "Item deleted" });
    } catch (e) {
      toast({
        title: "Could not delete item",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  const noItems = inv.items.length === 0;
  const showDates = dates.data ?? [];
  const runSummary = async () => {
    setSummarising(true);
    try {
      const nights = [];
      for (const d of showDates) nights.push(await readNight(d.id));
      const artist = artistId
        ? ((await repo("Artist").get(artistId)) as Row | null)
        : null;
      const summary = tourSummary({
        items: inv.items,
        stockRows: inv.stock,
        dates: showDates,
        sales: nights.flatMap((n) => n.sales),
        concessions: nights.flatMap((n) => n.concessions),
        fees: nights.flatMap((n) => n.fees),
        cardProcessor: cardProcessorOf(tour.data),
      });
      const tourName = String(tour.data?.name ?? "");
      await savedOrThrow(
        savePdf(
          await tourSummaryPdf(summary, {
            tourName,
            artistName: String(artist?.name ?? ""),
            logo: await loadLogo(artist?.logo_url),
          }),
          tourSummaryFileName(tourName),
        ),
      );
    } catch (e) {
      log.error("[MerchDashboard] Tour summary failed:", e);
      toast({
        title: "Could not export tour summary",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setSummarising(false);
    }
  };
  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center gap-2">
        <Link
          to={
            backUrl ??
            `${createPageUrl("TourDashboard")}?id=${tourId}&stay=true`
          }
          aria-label="Back"
        >
          <ArrowLeft className="h-5 w-5" />
        </Link>
        <div className="flex-1">
          <p className="text-sm text-muted-foreground">
            {String(tour.data?.name ?? "")}
          </p>
          <h1 className="text-2xl font-bold">Merch inventory</h1>
        </div>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline">Actions</Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent>
            <DropdownMenuItem
              disabled={noItems}
              onSelect={() => setDialog("pricelist")}
            >
              Pricelist
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => setDialog("import")}>
              Import
            </DropdownMenuItem>
            <DropdownMenuItem
              disabled={noItems || showDates.length === 0 || summarising}
              onSelect={() => void runSummary()}
            >
              Tour summary
            </DropdownMenuItem>
            <DropdownMenuItem
              disabled={noItems}
              onSelect={() => setDialog("reconcile")}
            >
              Reconcile stock
            </DropdownMenuItem>
            <DropdownMenuItem
              disabled={noItems}
              onSelect={() => setDialog("export")}
            >
              Inventory (CSV / PDF)
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
        <Button onClick={() => setEditing({ item: null })}>Add item</Button>
      </header>

      <Foldable
        storageKey="merchInventoryOpen"
        title="Inventory"
        count={plural(inv.items.length, "item")}
      >
        {noItems ? (
          <div className="flex flex-col items-center gap-2 p-6 text-center">
            <p className="font-semibold">No merch items yet</p>
            <p className="text-sm text-muted-foreground">
              Add your first tee, hoodie, LP or whatever you&apos;re selling.
              You&apos;ll be able to set variants and per-currency prices from
              the editor.
            </p>
            <Button onClick={() => setEditing({ item: null })}>
              Add your first item
            </Button>
          </div>
        ) : (
          <>
            <div className="flex gap-2">
              <Input
                placeholder="Search items or variants"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
              {search && (
                <Button
                  variant="ghost"
                  aria-label="Clear search"
                  onClick={() => setSearch("")}
                >
                  ×
                </Button>
              )}
            </div>
            {shown.length === 0 && (
              <p className="text-sm text-muted-foreground">
                No items match &quot;{search}&quot;.
              </p>
            )}
            {shown.map((item) => {
              const vs = variantsOf(item);
              const defaults = inv.prices
                .filter((p) => p.item_id === item.id && !p.variant)
                .sort((a, b) =>
                  String(a.currency).localeCompare(String(b.currency)),
                )
                .map(
                  (p) =>
                    `${symbolOf(String(p.currency))}${num(p.amount).toFixed(0)}`,
                );
              const rows = inv.stock.filter((s) => s.item_id === item.id);
              const start = rows.reduce(
                (s, r) => s + num(r.starting_quantity),
                0,
              );
              const onHand = rows.reduce(
                (s, r) => s + num(r.quantity_on_hand),
                0,
              );
              return (
                <div
                  key={item.id}
                  data-testid="merch-item"
                  className="flex cursor-pointer items-center gap-3 rounded border p-2"
                  onClick={() => setEditing({ item })}
                >
                  <ItemPicture item={item} />
                  <div className="flex-1">
                    <p className="font-medium">{String(item.name ?? "")}</p>
                    <p className="text-xs text-muted-foreground">
                      {vs.length ? vs.join(" · ") : "no variants"}
                    </p>
                    <p className="text-xs">{defaults.join(" · ")}</p>
                  </div>
                  {start > 0 && (
                    <div
                      className="text-right text-sm"
                      data-testid="item-stock"
                    >
                      <span className="font-semibold">{onHand}</span>{" "}
                      <span className="text-muted-foreground">of {start}</span>
                    </div>
                  )}
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={(e) => {
                      e.stopPropagation();
                      setAdjusting(item);
                    }}
                  >
                    Adjust stock
                  </Button>
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={(e) => {
                      e.stopPropagation();
                      void deleteItem(item);
                    }}
                  >
                    Delete item
                  </Button>
                </div>
              );
            })}
          </>
        )}
      </Foldable>

      {showDates.length > 0 && (
        <Foldable
          storageKey="merchShowsOpen"
          title="Shows"
          count={plural(showDates.length, "date")}
        >
          <p className="text-xs text-muted-foreground">
            Tap a date to see its merch overview (stock remaining +
            tonight&apos;s revenue).
          </p>
          {showDates.map((d) => {
            const day = d.date
              ? shortDay.format(
                  new Date(`${String(d.date).slice(0, 10)}T00:00:00Z`),
                )
              : "";
            const venue = String(d.venue_name ?? "");
            return (
              <Link
                key={d.id}
                data-testid="merch-show-link"
                to={`${createPageUrl("MerchShow")}?tourDateId=${d.id}`}
                className="rounded border p-2 hover:bg-accent"
              >
                <span className="font-medium">
                  {day}
                  {venue ? ` · ${venue}` : ""}
                </span>
                {!!d.name && d.name !== venue && (
                  <span className="block text-xs text-muted-foreground">
                    {String(d.name)}
                  </span>
                )}
              </Link>
            );
          })}
        </Foldable>
      )}

      <ItemEditor
        open={!!editing}
        onOpenChange={(o) => !o && setEditing(null)}
        item={editing?.item ?? null}
        tourId={tourId}
        artistId={artistId}
        inventory={inv}
      />
      <AdjustStockDialog
        item={adjusting}
        tourId={tourId}
        stockRows={inv.stock}
        onClose={() => setAdjusting(null)}
      />
      <ReconcileDialog
        open={dialog === "reconcile"}
        onOpenChange={(o) => !o && setDialog(null)}
        tourId={tourId}
        items={inv.items}
        stockRows={inv.stock}
      />
      <ImportDialog
        open={dialog === "import"}
        onOpenChange={(o) => !o && setDialog(null)}
        tourId={tourId}
        artistId={artistId}
      />
      <PricelistDialog
        open={dialog === "pricelist"}
        onOpenChange={(o) => !o && setDialog(null)}
        artistName={String(artist.data?.name ?? "")}
        artistLogoUrl={(artist.data?.logo_url as string | undefined) ?? null}
        items={shown}
        inventory={inv}
        tourDates={showDates}
      />
      <InventoryExportDialog
        open={dialog === "export"}
        onOpenChange={(o) => !o && setDialog(null)}
        tourName={String(tour.data?.name ?? "")}
        items={shown}
        inventory={inv}
      />
    </div>
  );
}
