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
} from "../../kit";
import { useModuleBackUrl, useModuleGate } from "../../identity";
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
  useInventory,
  useRecord,
  useTourDates,
} from "../data";
import { ItemEditor } from "../components/ItemEditor";
import {
  AdjustStockDialog,
  ImportDialog,
  ReconcileDialog,
} from "../components/StockDialogs";
import { InventoryExportDialog } from "../components/InventoryExport";
import { PricelistDialog } from "../components/PricelistDialog";
import {
  Foldable,
  MerchItemRow,
  MerchShowList,
} from "../components/MerchInventory";
import { messageOf, plural } from "../components/ui";

const log = createLogger("MerchDashboard");

export default function MerchDashboard() {
  useLocation();
  const tourId = getTourIdFromUrl() ?? "";
  const gate = useModuleGate("merch", tourId);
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
            {shown.map((item) => (
              <MerchItemRow
                key={item.id}
                item={item}
                inventory={inv}
                tourId={tourId}
                onEdit={(item) => setEditing({ item })}
                onAdjust={setAdjusting}
              />
            ))}
          </>
        )}
      </Foldable>

      {showDates.length > 0 && <MerchShowList showDates={showDates} />}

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
