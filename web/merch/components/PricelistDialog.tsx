// "Export pricelist": pick items, a currency and a note, then preview the A4 sheet.
import { useEffect, useState } from "react";
import {
  Button,
  Input,
  PdfPreviewDialog,
  RichTextEditor,
  toast,
} from "../../kit";
import type { Row } from "../inventory";
import { useOpenedPrices, type Inventory } from "../data";
import {
  pricedCurrencies,
  pricelistFileName,
  pricelistPdf,
  pricelistRows,
  recommendedCurrency,
} from "../pricelist";
import { MerchDialog, messageOf, selectClass } from "./ui";
import { loadLogo } from "../logo";

const SIZES: [string, string][] = [
  ["auto", "Auto — fit page"],
  ["10", "Small (10pt)"],
  ["12", "Medium (12pt)"],
  ["14", "Large (14pt)"],
  ["16", "Extra large (16pt)"],
  ["18", "Huge (18pt)"],
];

const DEFAULT_NOTE =
  "<p><strong>Thank you for supporting the tour.</strong> Cash + card accepted.</p>";

export function PricelistDialog({
  open,
  onOpenChange,
  artistName,
  artistLogoUrl,
  items,
  inventory,
  tourDates,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  artistName: string;
  artistLogoUrl: string | null;
  items: Row[];
  inventory: Inventory;
  tourDates: Row[];
}) {
  const { prices, reading } = useOpenedPrices(open, items, inventory, (e) =>
    toast({
      title: "Could not load prices",
      description: messageOf(e),
      variant: "destructive",
    }),
  );
  const offered = pricedCurrencies(prices);
  const [subtitle, setSubtitle] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [size, setSize] = useState("auto");
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [names, setNames] = useState<Record<string, string>>({});
  const [note, setNote] = useState(DEFAULT_NOTE);
  const [building, setBuilding] = useState(false);
  const allTicked = items.length > 0 && items.every((i) => ticked.has(i.id));
  const [preview, setPreview] = useState<Awaited<
    ReturnType<typeof pricelistPdf>
  > | null>(null);
  useEffect(() => {
    if (!open) return;
    setTicked(new Set(items.map((i) => i.id)));
    setNames(
      Object.fromEntries(items.map((i) => [i.id, String(i.name ?? "")])),
    );
    setCurrency(
      recommendedCurrency(tourDates, new Date().toISOString().slice(0, 10)),
    );
    setNote(DEFAULT_NOTE);
  }, [open, items, tourDates]);
  const build = async () => {
    setBuilding(true);
    try {
      setPreview(
        await pricelistPdf({
          artistName,
          subtitle,
          rows: pricelistRows(items, names, ticked, prices, currency),
          size: size === "auto" ? "auto" : Number(size),
          noteHtml: note,
          logo: await loadLogo(artistLogoUrl),
        }),
      );
    } catch (e) {
      toast({
        title: "Could not export pricelist",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBuilding(false);
    }
  };
  return (
    <>
      <MerchDialog
        open={open && !preview}
        onOpenChange={onOpenChange}
        title="Export pricelist"
        wide
        footer={
          <>
            <Button variant="outline" onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button
              disabled={building || reading || ticked.size === 0}
              onClick={() => build()}
            >
              {building ? "Building…" : "Preview"}
            </Button>
          </>
        }
      >
        <p className="text-sm text-muted-foreground">
          Pick items + currency, add any note at the bottom, and we&apos;ll
          generate a branded A4 PDF for the merch stand.
        </p>
        <label className="flex flex-col gap-1 text-sm">
          Subtitle (optional)
          <Input
            placeholder="e.g. Autumn 2026 UK Tour"
            value={subtitle}
            onChange={(e) => setSubtitle(e.target.value)}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          Currency
          <select
            className={selectClass}
            value={offered.includes(currency) ? currency : ""}
            onChange={(e) => setCurrency(e.target.value)}
          >
            {!offered.includes(currency) && (
              <option value="">{currency}</option>
            )}
            {offered.map((c) => (
              <option key={c}>{c}</option>
            ))}
          </select>
          <span className="text-xs text-muted-foreground">
            Recommended from the next show&apos;s venue country.
          </span>
        </label>
        <label className="flex flex-col gap-1 text-sm">
          Item size
          <select
            className={selectClass}
            value={size}
            onChange={(e) => setSize(e.target.value)}
          >
            {SIZES.map(([k, label]) => (
              <option key={k} value={k}>
                {label}
              </option>
            ))}
          </select>
          <span className="text-xs text-muted-foreground">
            A fixed size can overflow A4 if the catalogue is long.
          </span>
        </label>
        <div className="flex items-center gap-2 text-sm">
          <span className="flex-1 font-medium">
            Items ({ticked.size} / {items.length})
          </span>
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              checked={allTicked}
              ref={(el) => {
                if (el) el.indeterminate = ticked.size > 0 && !allTicked;
              }}
              onChange={() =>
                setTicked(
                  allTicked ? new Set() : new Set(items.map((i) => i.id)),
                )
              }
            />
            {allTicked ? "Clear all" : "Select all"}
          </label>
        </div>
        {items.map((i) => (
          <div key={i.id} className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              aria-label={`Include ${String(i.name ?? "")}`}
              checked={ticked.has(i.id)}
              onChange={(e) => {
                const next = new Set(ticked);
                if (e.target.checked) next.add(i.id);
                else next.delete(i.id);
                setTicked(next);
              }}
            />
            <Input
              aria-label={`Sheet name ${String(i.name ?? "")}`}
              value={names[i.id] ?? ""}
              onChange={(e) => setNames({ ...names, [i.id]: e.target.value })}
            />
            {(names[i.id] ?? "") !== String(i.name ?? "") && (
              <span className="text-xs text-muted-foreground">
                · renamed from &quot;{String(i.name ?? "")}&quot;
              </span>
            )}
          </div>
        ))}
        <p className="text-xs text-muted-foreground">
          Give two items the same name + price to merge them into one row on the
          sheet.
        </p>
        <div className="flex flex-col gap-1 text-sm">
          Note at bottom of sheet (optional)
          <RichTextEditor
            advanced
            value={note}
            onChange={setNote}
            placeholder="Any info the seller needs on the sheet..."
          />
        </div>
      </MerchDialog>
      <PdfPreviewDialog
        open={!!preview}
        onClose={() => setPreview(null)}
        doc={preview}
        filename={pricelistFileName(artistName, currency)}
        title="Preview pricelist"
      />
    </>
  );
}
