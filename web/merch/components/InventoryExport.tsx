// The inventory export dialog: the listed items' rows in one currency, as CSV or PDF.
import { useEffect, useState } from "react";
import {
  Button,
  saveBlobToFile,
  savePdf,
  savedOrThrow,
  toast,
} from "../../kit";
import { inventoryRows, type Row } from "../inventory";
import { useOpenedPrices, type Inventory } from "../data";
import { createLogger } from "../../data/logger";

const logger = createLogger("InventoryExport");
import { inventoryCsv, inventoryPdf, inventoryStem } from "../documents";
import { MerchDialog, messageOf, plural, selectClass } from "./ui";

export function InventoryExportDialog({
  open,
  onOpenChange,
  tourName,
  items,
  inventory,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourName: string;
  items: Row[];
  inventory: Inventory;
}) {
  const { prices, stock, reading } = useOpenedPrices(
    open,
    items,
    inventory,
    (e) => {
      logger.warn("reading prices for the export failed", e);
      toast({
        title: "Could not load prices",
        description: messageOf(e),
        variant: "destructive",
      });
    },
  );
  const offered = [
    ...new Set(prices.map((p) => String(p.currency).toUpperCase())),
  ].sort();
  const currencies = offered.length ? offered : ["GBP"];
  const [chosen, setChosen] = useState("GBP");
  const [busy, setBusy] = useState(false);
  const currency = currencies.includes(chosen) ? chosen : currencies[0]!;
  useEffect(() => setBusy(false), [open]);
  const rows = inventoryRows(items, prices, stock, currency);
  const stem = inventoryStem(tourName, currency);
  // The rows-exported toast below is this save's one notice.
  const quiet = { notice: false };
  const run = async (kind: "CSV" | "PDF") => {
    setBusy(true);
    try {
      const wrote = await savedOrThrow(
        kind === "CSV"
          ? saveBlobToFile(
              new TextEncoder().encode("\uFEFF" + inventoryCsv(rows, currency)),
              `${stem}.csv`,
              quiet,
            )
          : savePdf(
              await inventoryPdf(rows, currency, tourName, new Date()),
              `${stem}.pdf`,
              null,
              quiet,
            ),
      );
      if (wrote)
        toast({ title: `Exported ${plural(rows.length, "row")} to ${kind}` });
    } catch (e) {
      toast({
        title: `Could not export ${kind}`,
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Export inventory"
      footer={
        <>
          <Button
            variant="outline"
            disabled={busy || reading}
            onClick={() => run("CSV")}
          >
            CSV
          </Button>
          <Button disabled={busy || reading} onClick={() => run("PDF")}>
            PDF
          </Button>
        </>
      }
    >
      <p className="text-sm text-muted-foreground">
        One row per item × variant, with current stock + starting stock + the
        price in the currency you pick. Upload the CSV to SumUp (or any POS) to
        keep catalogues in sync.
      </p>
      <label className="flex flex-col gap-1 text-sm">
        Price currency
        <select
          className={selectClass}
          value={currency}
          onChange={(e) => setChosen(e.target.value)}
        >
          {currencies.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <span className="text-xs text-muted-foreground">
          Only currencies you&apos;ve already set prices in appear here.
        </span>
      </label>
    </MerchDialog>
  );
}
