// Stock adjustments, reconcile and import from a stock sheet.
import { useEffect, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  allOrNone,
  Button,
  Input,
  Textarea,
  toast,
  CancelSaveButtons,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { num, symbolOf } from "../money";
import {
  adjustmentChange,
  reconcileFixes,
  sheetColumns,
  sheetItems,
  sheetRecords,
  STOCK_MOVEMENT_REASONS,
  stockAfter,
  variantsOf,
  type ReasonKey,
  type Row,
  type SheetColumns,
  type SheetItem,
  type StockFix,
} from "../inventory";
import { isCsvFile, parseCsv } from "../csv";
import { merchRepo as repo, refreshMerch } from "../data";
import { MerchDialog, plural } from "./ui";
import { toastFailure } from "./FormFields";

const log = createLogger("MerchDashboard");

export function AdjustStockDialog({
  item,
  tourId,
  stockRows,
  onClose,
}: {
  item: Row | null;
  tourId: string;
  stockRows: Row[];
  onClose: () => void;
}) {
  const qc = useQueryClient();
  const [reason, setReason] = useState<ReasonKey>("restock");
  const [qty, setQty] = useState<Record<string, string>>({});
  const [signs, setSigns] = useState<Record<string, 1 | -1>>({});
  const [notes, setNotes] = useState("");
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    setReason("restock");
    setQty({});
    setSigns({});
    setNotes("");
  }, [item]);
  if (!item) return null;
  const variants = variantsOf(item);
  const mine = stockRows.filter((s) => s.item_id === item.id);
  const rowOf = (v: string) =>
    mine.find((s) => String(s.variant ?? "") === v) ??
    (variants.length <= 1 ? mine[0] : undefined);
  const lines = (variants.length ? variants : [""]).map((v) => ({
    v,
    row: rowOf(v),
    change: adjustmentChange(reason, qty[v] ?? "", signs[v] ?? 1),
  }));
  const save = async () => {
    setSaving(true);
    try {
      for (const { v, row, change } of lines) {
        if (!change) continue;
        const r =
          row ??
          ((await repo("MerchStock").create({
            tour_id: tourId,
            item_id: item.id,
            variant: v,
            starting_quantity: 0,
            quantity_on_hand: 0,
          })) as Row);
        // Stock stops at 0 and the log records the change that really happened, so that
        // reconcile finds the same figure; a change that moves nothing is not logged.
        const now = num(r.quantity_on_hand);
        const next = stockAfter(now, change);
        if (next === now) continue;
        await repo("MerchStock").update(r.id, {
          quantity_on_hand: next,
          ...(reason === "restock"
            ? { starting_quantity: num(r.starting_quantity) + change }
            : {}),
        });
        await repo("MerchStockMovement").create({
          item_id: item.id,
          variant: v,
          delta: next - now,
          reason,
          notes: notes.trim() || null,
        });
      }
      await refreshMerch(qc, tourId);
      toast({ title: "Stock updated" });
      onClose();
    } catch (e) {
      log.error("[MerchAdjustStock] Failed:", e);
      toastFailure("Could not adjust stock", e);
    } finally {
      setSaving(false);
    }
  };
  const chosen = STOCK_MOVEMENT_REASONS.find((r) => r.key === reason)!;
  return (
    <MerchDialog
      open
      onOpenChange={(o) => !o && onClose()}
      title={`Adjust stock — ${String(item.name ?? "")}`}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={saving || !lines.some((l) => l.change)}
            onClick={() => save()}
          >
            Save adjustment
          </Button>
        </>
      }
    >
      <p className="text-sm font-medium">Reason</p>
      <div className="flex flex-wrap gap-1">
        {STOCK_MOVEMENT_REASONS.map((r) => (
          <Button
            key={r.key}
            size="sm"
            variant={r.key === reason ? "default" : "outline"}
            aria-pressed={r.key === reason}
            onClick={() => setReason(r.key)}
          >
            {r.label}
          </Button>
        ))}
      </div>
      <p className="text-xs italic text-muted-foreground">{chosen.note}</p>
      {lines.map(({ v, row }) => (
        <div
          key={v}
          className="flex items-center gap-2 text-sm"
          data-testid="adjust-row"
        >
          <span className="w-20 font-medium">{v || "Default"}</span>
          <span className="flex-1 text-muted-foreground">
            {row
              ? row.starting_quantity !== null &&
                row.starting_quantity !== undefined
                ? `${num(row.quantity_on_hand)} on hand · of ${num(row.starting_quantity)}`
                : `${num(row.quantity_on_hand)} on hand`
              : "not tracked yet"}
          </span>
          {reason === "correction" && (
            <Button
              size="sm"
              variant="outline"
              aria-label={`Sign ${v || "Default"}`}
              onClick={() =>
                setSigns({ ...signs, [v]: (signs[v] ?? 1) === 1 ? -1 : 1 })
              }
            >
              {(signs[v] ?? 1) === 1 ? "+" : "–"}
            </Button>
          )}
          <Input
            aria-label={`Quantity ${v || "Default"}`}
            type="number"
            min="0"
            step="1"
            placeholder="0"
            className="w-20"
            value={qty[v] ?? ""}
            onChange={(e) => setQty({ ...qty, [v]: e.target.value })}
          />
        </div>
      ))}
      <label className="flex flex-col gap-1 text-sm">
        <span>
          Notes <span className="text-muted-foreground">(optional)</span>
        </span>
        <Textarea
          placeholder="e.g. couriered 20 more LPs from label"
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
      </label>
    </MerchDialog>
  );
}

export function ReconcileDialog({
  open,
  onOpenChange,
  tourId,
  items,
  stockRows,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  items: Row[];
  stockRows: Row[];
}) {
  const qc = useQueryClient();
  const [fixes, setFixes] = useState<StockFix[] | null>(null);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (!open) return;
    setFixes(null);
    void (async () => {
      const moves = (
        await Promise.all(
          items.map((i) =>
            repo("MerchStockMovement").filter({ item_id: i.id }),
          ),
        )
      ).flat() as Row[];
      setFixes(reconcileFixes(items, stockRows, moves));
    })();
  }, [open, items, stockRows]);
  const apply = async () => {
    if (!fixes) return;
    setSaving(true);
    try {
      for (const f of fixes)
        await repo("MerchStock").update(f.row.id, {
          quantity_on_hand: f.fixed,
        });
      await refreshMerch(qc, tourId);
      toast({ title: `Reconciled ${plural(fixes.length, "stock row")}` });
      onOpenChange(false);
    } catch (e) {
      log.error("[MerchReconcileStock] Failed:", e);
      toastFailure("Could not reconcile stock", e);
    } finally {
      setSaving(false);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Reconcile stock"
      footer={
        fixes && fixes.length > 0 ? (
          <CancelSaveButtons
            onCancel={() => onOpenChange(false)}
            onSave={() => apply()}
            disabled={saving}
          >
            Apply {plural(fixes.length, "fix", "fixes")}
          </CancelSaveButtons>
        ) : (
          <Button onClick={() => onOpenChange(false)}>Close</Button>
        )
      }
    >
      <p className="text-sm text-muted-foreground">
        Recomputes on-hand from each item&apos;s starting figure plus every
        logged movement (sales, adjustments). Use this to heal drift from past
        variant-mismatch bugs or double-counted sales. Starting quantities are
        not changed.
      </p>
      {fixes && fixes.length === 0 && (
        <div>
          <p className="font-medium">Stock already matches movements</p>
          <p className="text-sm text-muted-foreground">Nothing to reconcile.</p>
        </div>
      )}
      {fixes && fixes.length > 0 && (
        <>
          <p className="text-sm text-amber-600">
            This overwrites current on-hand values. Make sure your sales for
            tonight have been uploaded first.
          </p>
          <table className="text-sm">
            <thead>
              <tr>
                <th className="text-left">Item</th>
                <th>Now</th>
                <th>Fixed</th>
                <th>Δ</th>
              </tr>
            </thead>
            <tbody>
              {fixes.map((f) => (
                <tr key={f.row.id} data-testid="fix-row">
                  <td>
                    {f.name}
                    {f.variant ? ` · ${f.variant}` : ""}
                  </td>
                  <td className="text-center">{f.now}</td>
                  <td className="text-center">{f.fixed}</td>
                  <td
                    className={
                      f.delta > 0
                        ? "text-center text-green-600"
                        : "text-center text-red-600"
                    }
                  >
                    {f.delta > 0 ? `+${f.delta}` : f.delta}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </MerchDialog>
  );
}

export function ImportDialog({
  open,
  onOpenChange,
  tourId,
  artistId,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  artistId: string | null;
}) {
  const qc = useQueryClient();
  const [sheet, setSheet] = useState<{
    header: string[];
    cols: SheetColumns;
    items: SheetItem[];
  } | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [dragging, setDragging] = useState(false);
  useEffect(() => {
    if (open) {
      setSheet(null);
      setError("");
      setDragging(false);
    }
  }, [open]);
  const unreadable = "Could not read the file — is it a plain .csv?";
  const read = async (file: File | undefined) => {
    if (!file) return;
    setError("");
    try {
      const rows = parseCsv(await file.text());
      if (rows.length < 2) {
        setError("CSV needs at least a header row and one data row.");
        return;
      }
      const header = rows[0]!;
      const cols = sheetColumns(header);
      setSheet({ header, cols, items: sheetItems(rows.slice(1), cols) });
    } catch {
      setError(unreadable);
    }
  };
  // A drop is read as a pick is; the picker offers .csv files only, so a dropped file of
  // another kind is refused rather than read as a sheet.
  const dropped = (file: File | undefined) => {
    if (file && !isCsvFile(file)) setError(unreadable);
    else void read(file);
  };
  const run = async () => {
    if (!sheet) return;
    setBusy(true);
    try {
      // The sheet is taken whole or not at all: an item left without its prices or stock (or
      // half the sheet) would be imported again as new items on the next try. Each record
      // carries its own id, so a failed step whose write landed is found and taken back too.
      await allOrNone(
        async (step) => {
          const made = (entity: string, record: Record<string, unknown>) => {
            const id = crypto.randomUUID();
            return step(
              () => repo(entity).create({ ...record, id }),
              () => repo(entity).delete(id),
            );
          };
          for (const it of sheet.items) {
            const created = (await made("MerchItem", {
              tour_id: tourId,
              artist_id: artistId ?? null,
              name: it.name,
              variants: it.variants,
            })) as Row;
            const { prices, stock } = sheetRecords(it);
            for (const p of prices)
              await made("MerchPrice", { item_id: created.id, ...p });
            for (const s of stock)
              await made("MerchStock", { item_id: created.id, ...s });
          }
        },
        (e) => log.error("[MerchImport] taking back a part failed:", e),
      );
      await refreshMerch(qc, tourId);
      toast({ title: `Imported ${plural(sheet.items.length, "item")}` });
      onOpenChange(false);
    } catch (e) {
      log.error("[MerchImport] import failed:", e);
      toastFailure("Import failed", e);
      // The parts taken back leave the list too.
      void refreshMerch(qc, tourId);
    } finally {
      setBusy(false);
    }
  };
  const chips = sheet
    ? [
        sheet.cols.name !== null
          ? `Name → ${sheet.header[sheet.cols.name]}`
          : null,
        sheet.cols.variant !== null
          ? `Variant → ${sheet.header[sheet.cols.variant]}`
          : null,
        ...Object.entries(sheet.cols.prices).map(
          ([c, i]) => `${c} → ${sheet.header[i]}`,
        ),
        sheet.cols.stock !== null
          ? `Stock → ${sheet.header[sheet.cols.stock]}`
          : null,
      ].filter(Boolean)
    : [];
  const n = sheet?.items.length ?? 0;
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Import from spreadsheet"
      wide
      footer={
        sheet && (
          <>
            <Button variant="outline" onClick={() => setSheet(null)}>
              Change file
            </Button>
            <Button
              disabled={busy || sheet.cols.name === null || n === 0}
              onClick={() => run()}
            >
              {busy ? "Importing…" : `Import ${plural(n, "item")}`}
            </Button>
          </>
        )
      }
    >
      {!sheet && (
        <>
          <p className="text-sm">
            Upload a .csv export of your existing stock sheet. We&apos;ll
            auto-detect common columns.
          </p>
          <label
            className={`flex cursor-pointer flex-col items-center rounded border border-dashed p-6 text-sm ${dragging ? "border-primary bg-muted" : ""}`}
            onDragOver={(e) => {
              e.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={(e) => {
              e.preventDefault();
              setDragging(false);
              dropped(e.dataTransfer.files[0]);
            }}
          >
            <span className="font-medium">Choose a .csv file</span>
            <span className="text-muted-foreground">or drop one in</span>
            <input
              type="file"
              accept=".csv,text/csv"
              aria-label="Choose a .csv file"
              className="hidden"
              onChange={(e) => void read(e.target.files?.[0])}
            />
          </label>
          {error && (
            <p className="rounded bg-red-50 p-2 text-sm text-red-700">
              {error}
            </p>
          )}
          <div className="text-xs text-muted-foreground">
            <p>Expected columns (any order, case-insensitive):</p>
            <ul className="list-disc pl-4">
              <li>Name (item name, required)</li>
              <li>Variant (size/colour/edition, optional)</li>
              <li>GBP, EUR, USD, CHF, JPY (price in that currency)</li>
              <li>Stock (starting quantity, optional)</li>
            </ul>
            <p>
              One row per (item, variant): e.g. four rows for a Tee with
              S/M/L/XL. Items without variants get a single row with Variant
              blank.
            </p>
          </div>
        </>
      )}
      {sheet && (
        <>
          <p className="text-sm font-medium">Mapped columns:</p>
          {sheet.cols.name === null ? (
            <p className="text-sm text-red-600">
              No Name column detected — rename a column to &quot;Name&quot; and
              re-upload
            </p>
          ) : (
            <div className="flex flex-wrap gap-1">
              {chips.map((c) => (
                <span key={c} className="rounded bg-muted px-2 text-xs">
                  {c}
                </span>
              ))}
            </div>
          )}
          <p className="text-sm font-medium">
            Preview: {plural(n, "item")} will be created
          </p>
          {sheet.items.map((it) => {
            const defaults = [
              ...new Set(
                it.prices
                  .filter(([v]) => !v)
                  .map(([, c, a]) => `${symbolOf(c)}${a}`),
              ),
            ];
            const total = sheetRecords(it).stock.reduce(
              (s, r) => s + r.starting_quantity,
              0,
            );
            return (
              <div
                key={it.name}
                className="text-sm"
                data-testid="import-preview"
              >
                <span className="font-medium">{it.name}</span>{" "}
                <span className="text-muted-foreground">
                  {it.variants.length ? it.variants.join(" · ") : "no variants"}
                  {defaults.length ? ` · ${defaults.join(" · ")}` : ""}
                  {total > 0 ? ` · ${total} in stock` : ""}
                </span>
              </div>
            );
          })}
        </>
      )}
    </MerchDialog>
  );
}
