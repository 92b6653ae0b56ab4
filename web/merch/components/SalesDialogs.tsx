// The night's sales: a sale by hand, a comp, and the AI upload of a terminal's summary with its
// review, merge-or-replace and import.
import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  Input,
  toast,
  useConfirm,
  CancelSaveButtons,
  TextField,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { auth } from "../../identity";
import { num, symbolOf, MERCH_CURRENCIES } from "../money";
import { byName, storageVariant, variantsOf, type Row } from "../inventory";
import {
  answerText,
  matchVariant,
  reviewChips,
  reviewRows,
  safeUploadName,
  saleLinesOf,
  salesSummaryPrompt,
  sourcePlatform,
  type ReviewRow,
} from "../sales";
import {
  logMovement,
  merchRepo as repo,
  readNight,
  recordSale,
  refreshMerch,
  removeSale,
  shortfalls,
} from "../data";
import { MerchDialog, messageOf, plural, selectClass } from "./ui";
import { ItemVariantFields, MoneyField, toastFailure } from "./FormFields";

const log = createLogger("MerchSalesUpload");

interface NightProps {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  tourDateId: string;
  items: Row[];
  stockRows: Row[];
}

/** The review table's columns, one per field of a row, in the row's order. */
const REVIEW_COLUMNS = [
  "Keep",
  "Item",
  "Variant",
  "Quantity",
  "Currency",
  "Unit price",
  "Payment",
] as const;

/** Asks before a count takes stock below 0; true to go on. */
export function useStockGuard() {
  const confirm = useConfirm();
  return async (
    stockRows: Row[],
    lines: {
      itemId: string;
      variant: string;
      quantity: number;
      label: string;
    }[],
  ) => {
    const short = shortfalls(stockRows, lines);
    if (short.length === 0) return true;
    return confirm({
      title: "Not enough stock",
      message: `${short.join("; ")}. Stock will stop at 0 — record it anyway?`,
      confirmText: "Record anyway",
      cancelText: "Cancel",
      destructive: false,
    });
  };
}

const labelOf = (item: Row, variant: string) =>
  `${String(item.name ?? "")}${variant ? ` · ${variant}` : ""}`;

export function ManualSaleDialog({
  open,
  onOpenChange,
  tourId,
  tourDateId,
  items,
  stockRows,
}: NightProps) {
  const qc = useQueryClient();
  const guard = useStockGuard();
  const [itemId, setItemId] = useState("");
  const [variant, setVariant] = useState("");
  const [quantity, setQuantity] = useState("1");
  const [method, setMethod] = useState<"cash" | "card">("cash");
  const [currency, setCurrency] = useState("GBP");
  const [price, setPrice] = useState("");
  const [prices, setPrices] = useState<Row[]>([]);
  const [saving, setSaving] = useState(false);
  const item = items.find((i) => i.id === itemId) ?? null;
  useEffect(() => {
    if (open) return;
    setItemId("");
    setVariant("");
    setQuantity("1");
    setMethod("cash");
    setCurrency("GBP");
    setPrice("");
  }, [open]);
  useEffect(() => {
    if (!itemId) {
      setPrices([]);
      return;
    }
    void repo("MerchPrice")
      .filter({ item_id: itemId })
      .then((r) => setPrices(r as Row[]));
  }, [itemId]);
  useEffect(() => {
    if (!itemId) return;
    const find = (v: string) =>
      prices.find(
        (p) =>
          String(p.variant ?? "") === v &&
          String(p.currency).toUpperCase() === currency,
      );
    const p = (variant ? find(variant) : undefined) ?? find("");
    if (p) setPrice(String(num(p.amount)));
  }, [itemId, variant, currency, prices]);
  const pickItem = (id: string) => {
    setItemId(id);
    if (!id) setPrice("");
    const next = items.find((i) => i.id === id);
    if (!next || !variantsOf(next).includes(variant)) setVariant("");
  };
  const save = async () => {
    if (!item) return toast({ title: "Pick an item", variant: "destructive" });
    const unit = Number(price);
    if (price.trim() === "" || !Number.isFinite(unit))
      return toast({ title: "Enter a unit price", variant: "destructive" });
    const q = parseInt(quantity, 10) || 1;
    if (
      !(await guard(stockRows, [
        {
          itemId: item.id,
          variant,
          quantity: q,
          label: labelOf(item, variant),
        },
      ]))
    )
      return;
    setSaving(true);
    try {
      await recordSale(stockRows, {
        tourDateId,
        item,
        itemRaw: String(item.name ?? ""),
        variant,
        quantity: q,
        unit_price: unit,
        currency,
        payment_method: method,
        source: "manual",
        uploadId: null,
      });
      await refreshMerch(qc, tourId, tourDateId);
      toast({ title: "Sale added" });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Could not add sale", e);
    } finally {
      setSaving(false);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Add a sale manually"
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
          disabled={!item || price.trim() === "" || saving}
        >
          {saving ? "Saving…" : "Add sale"}
        </CancelSaveButtons>
      }
    >
      <ItemVariantFields
        items={items}
        itemId={itemId}
        onItem={pickItem}
        variant={variant}
        onVariant={setVariant}
        pick={{ item: "— pick an item —", variant: "— pick a variant —" }}
        autoFocus
      />
      <TextField
        label="Quantity"
        type="number"
        min="1"
        step="1"
        value={quantity}
        onValue={setQuantity}
      />
      <div className="flex items-center gap-2 text-sm">
        Payment
        {(["cash", "card"] as const).map((m) => (
          <Button
            key={m}
            size="sm"
            variant={method === m ? "default" : "outline"}
            aria-pressed={method === m}
            onClick={() => setMethod(m)}
          >
            {m === "cash" ? "Cash" : "Card"}
          </Button>
        ))}
      </div>
      <MoneyField
        label="Unit price"
        note="Auto-filled from the item's inventory price. Override here for odd deals."
        currency={currency}
        onCurrency={setCurrency}
        min="0"
        placeholder="0.00"
        value={price}
        onValue={setPrice}
      />
    </MerchDialog>
  );
}

export function CompDialog({
  open,
  onOpenChange,
  tourId,
  tourDateId,
  items,
  stockRows,
}: NightProps) {
  const qc = useQueryClient();
  const guard = useStockGuard();
  const [itemId, setItemId] = useState("");
  const [variant, setVariant] = useState("");
  const [quantity, setQuantity] = useState("1");
  const [reason, setReason] = useState("");
  useEffect(() => {
    if (!open) {
      setItemId("");
      setVariant("");
      setQuantity("1");
      setReason("");
    }
  }, [open]);
  const item = items.find((i) => i.id === itemId) ?? null;
  const save = async () => {
    if (!item) return toast({ title: "Pick an item", variant: "destructive" });
    const q = Number(quantity);
    if (!Number.isInteger(q) || q < 1)
      return toast({
        title: "Quantity must be at least 1",
        variant: "destructive",
      });
    if (
      !(await guard(stockRows, [
        {
          itemId: item.id,
          variant,
          quantity: q,
          label: labelOf(item, variant),
        },
      ]))
    )
      return;
    try {
      await logMovement(stockRows, {
        item_id: item.id,
        variant,
        delta: -q,
        reason: "comp",
        tour_date_id: tourDateId,
        sale_id: null,
        notes: reason.trim() || null,
      });
      await refreshMerch(qc, tourId, tourDateId);
      toast({ title: "Comp logged" });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Could not log comp", e);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Add comp"
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
        >
          Log comp
        </CancelSaveButtons>
      }
    >
      <p className="text-sm text-muted-foreground">
        Complimentary item — stock goes down, no sale is recorded.
      </p>
      <ItemVariantFields
        items={items}
        itemId={itemId}
        onItem={(id) => {
          setItemId(id);
          setVariant("");
        }}
        variant={variant}
        onVariant={setVariant}
        pick={{ item: "Pick an item", variant: "Pick a variant" }}
      />
      <TextField
        label="Quantity"
        type="number"
        min="1"
        value={quantity}
        onValue={setQuantity}
      />
      <TextField
        label={
          <>
            Recipient / reason{" "}
            <span className="text-muted-foreground">(optional)</span>
          </>
        }
        placeholder="e.g. Nick (support band), venue manager, press"
        value={reason}
        onValue={setReason}
      />
    </MerchDialog>
  );
}

// ─── Upload ─────────────────────────────────────────────────────────────────────────────────────

type Step = "pick" | "confirm" | "parsing" | "review" | "importing";

function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/** The status of a failed function call, when the client gave one. */
const statusOf = (error: unknown) =>
  (error as { context?: { status?: number } } | null)?.context?.status;

async function bodyOf(error: unknown): Promise<string> {
  const ctx = (error as { context?: { text?: () => Promise<string> } } | null)
    ?.context;
  try {
    return ctx?.text ? await ctx.text() : "";
  } catch {
    return "";
  }
}

export function UploadSalesDialog({
  open,
  onOpenChange,
  tourId,
  tourDateId,
  items,
  stockRows,
}: NightProps) {
  const qc = useQueryClient();
  const guard = useStockGuard();
  const [step, setStep] = useState<Step>("pick");
  const [rows, setRows] = useState<ReviewRow[]>([]);
  const [uploadId, setUploadId] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [pending, setPending] = useState<File | null>(null);
  const [existing, setExisting] = useState<Row[]>([]);
  const [dragging, setDragging] = useState(false);
  // The show's sales as read when the dialog opened: whether a file is merged or replaced depends
  // on them, so a file picked before they arrive waits for them.
  const salesRead = useRef<Promise<Row[]> | null>(null);
  const showSales = () => {
    salesRead.current ??= readNight(tourDateId).then((n) => n.sales);
    return salesRead.current;
  };

  useEffect(() => {
    salesRead.current = null;
    if (!open) {
      setStep("pick");
      setRows([]);
      setUploadId(null);
      setError("");
      setPending(null);
      setExisting([]);
      return;
    }
    let current = true;
    showSales().then(
      (sales) => current && setExisting(sales),
      (e) =>
        log.error("[MerchSalesUpload] reading the show's sales failed:", e),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, tourDateId]);

  const parse = async (file: File) => {
    setStep("parsing");
    setError("");
    try {
      const path = `merch-sales/${Date.now()}-${safeUploadName(file.name)}`;
      const stored = await api.storage.upload("uploads", path, file, {
        contentType: file.type || undefined,
      });
      if (stored.error)
        throw new Error(`Upload failed: ${stored.error.message}`);
      const upload = (await repo("MerchSalesUpload").create({
        tour_id: tourId,
        tour_date_id: tourDateId,
        file_url: path,
        file_type: file.type,
        source_platform: sourcePlatform(file.name),
      })) as Row;
      setUploadId(upload.id);
      const isCsv = /\.csv$/i.test(file.name) || file.type === "text/csv";
      const body = isCsv
        ? {
            prompt: `${salesSummaryPrompt}\n\nHere is the CSV content:\n<CSV>\n${await file.text()}\n</CSV>`,
          }
        : {
            prompt: salesSummaryPrompt,
            inline_image: {
              base64: bytesToBase64(new Uint8Array(await file.arrayBuffer())),
              media_type: file.type || "application/pdf",
            },
          };
      const { data, error: fnError } = await api.functions.invoke(
        "invoke-ai",
        body,
      );
      if (fnError) {
        const text = await bodyOf(fnError);
        throw new Error(
          `AI returned HTTP ${statusOf(fnError) ?? 0}${text ? ` — ${text.slice(0, 200)}` : ""}`,
        );
      }
      setRows(reviewRows(saleLinesOf(answerText(data)), items));
      setStep("review");
    } catch (e) {
      log.error("[MerchSalesUpload] parse failed:", e);
      setError(messageOf(e));
      setStep("pick");
    }
  };

  const pick = async (file: File | undefined) => {
    if (!file) return;
    let sales: Row[];
    try {
      sales = await showSales();
    } catch (e) {
      setError(messageOf(e));
      return;
    }
    setExisting(sales);
    if (sales.length > 0) {
      setPending(file);
      setStep("confirm");
    } else void parse(file);
  };

  const replace = async () => {
    if (!pending) return;
    setStep("parsing");
    try {
      for (const s of existing)
        await removeSale(stockRows, s, (e) =>
          log.warn("[MerchSalesUpload] movement cleanup failed:", e),
        );
      setExisting([]);
      salesRead.current = Promise.resolve([]);
      await refreshMerch(qc, tourId, tourDateId);
    } catch (e) {
      toastFailure("Could not clear old sales", e);
      setStep("pick");
      return;
    }
    await parse(pending);
  };

  const importRows = async () => {
    const kept = rows.filter((r) => r.keep);
    const lines = kept.map((r) => {
      const item = items.find((i) => i.id === r.matchItemId)!;
      const variant = storageVariant(item, r.variant);
      return { r, item, variant };
    });
    if (
      !(await guard(
        stockRows,
        lines.map((l) => ({
          itemId: l.item.id,
          variant: l.variant,
          quantity: l.r.quantity,
          label: labelOf(l.item, l.variant),
        })),
      ))
    )
      return;
    setStep("importing");
    try {
      for (const { r, item, variant } of lines)
        await recordSale(stockRows, {
          tourDateId,
          item,
          itemRaw: r.itemRaw,
          variant,
          quantity: r.quantity,
          unit_price: r.unit_price,
          currency: r.currency,
          payment_method: r.payment_method,
          source: "upload",
          uploadId,
        });
      if (uploadId) {
        const me = await auth.me().catch(() => null);
        await repo("MerchSalesUpload").update(uploadId, {
          reconciled_at: new Date().toISOString(),
          reconciled_by: (me as { id?: string } | null)?.id ?? null,
        });
      }
      await refreshMerch(qc, tourId, tourDateId);
      toast({ title: `Imported ${plural(kept.length, "sale")}` });
      onOpenChange(false);
    } catch (e) {
      log.error("[MerchSalesUpload] import failed:", e);
      toastFailure("Import failed", e);
      setStep("review");
    }
  };

  const set = (i: number, change: Partial<ReviewRow>) =>
    setRows(rows.map((r, j) => (j === i ? { ...r, ...change } : r)));
  const kept = rows.filter((r) => r.keep);
  const unmatched = kept.filter((r) => !r.matchItemId).length;
  const busy = step === "parsing" || step === "importing";
  const sorted = [...items].sort(byName);
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Upload card / cash summary"
      wide
      footer={
        <>
          <Button
            variant="outline"
            disabled={busy}
            onClick={() => onOpenChange(false)}
          >
            Cancel
          </Button>
          {step === "review" && (
            <Button
              disabled={kept.length === 0 || unmatched > 0}
              onClick={() => void importRows()}
            >
              {unmatched > 0
                ? "Match all rows first"
                : kept.length === 0
                  ? "Nothing to import"
                  : `Import ${plural(kept.length, "sale")}`}
            </Button>
          )}
        </>
      }
    >
      {step === "pick" && (
        <>
          <p className="text-sm">
            Drop a SumUp / Zettle / Square export (PDF, CSV or screenshot).
            We&apos;ll extract the sales and match them to your inventory.
          </p>
          {existing.length > 0 && (
            <p className="text-sm text-amber-600">
              A sales report has already been imported for this show (
              {plural(existing.length, "sale")}). You&apos;ll be asked whether
              to merge or replace after picking a file.
            </p>
          )}
          <label
            className="flex cursor-pointer flex-col items-center rounded border border-dashed p-6 text-sm"
            onDragOver={(e) => {
              e.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={(e) => {
              e.preventDefault();
              setDragging(false);
              void pick(e.dataTransfer.files[0]);
            }}
          >
            <span className="font-medium">
              {dragging ? "Drop to upload" : "Choose a file or drop one in"}
            </span>
            <span className="text-muted-foreground">
              PDF, CSV or image · we parse the rest
            </span>
            <input
              type="file"
              aria-label="Sales summary file"
              accept="application/pdf,text/csv,image/*,.csv,.pdf"
              className="hidden"
              onChange={(e) => {
                void pick(e.target.files?.[0]);
                e.target.value = "";
              }}
            />
          </label>
          {error && (
            <p
              className="rounded bg-red-50 p-2 text-sm text-red-700"
              role="alert"
            >
              {error}
            </p>
          )}
        </>
      )}
      {step === "confirm" && (
        <>
          <p className="text-sm">
            You&apos;ve already uploaded a sales report for this show —{" "}
            {plural(existing.length, "sale")} are on record. What would you like
            to do with the new file?
          </p>
          <Button
            variant="outline"
            onClick={() => pending && void parse(pending)}
          >
            Merge
          </Button>
          <p className="text-xs text-muted-foreground">
            Add the new sales on top of what&apos;s there. Totals go up, stock
            drops further.
          </p>
          <Button variant="outline" onClick={() => void replace()}>
            Replace
          </Button>
          <p className="text-xs text-muted-foreground">
            Delete the existing sales + restore their stock, then import this
            file fresh.
          </p>
          <Button variant="ghost" onClick={() => setStep("pick")}>
            Cancel
          </Button>
          <p className="text-xs text-muted-foreground">
            Change your mind — go back to the file picker.
          </p>
        </>
      )}
      {step === "parsing" && (
        <div className="text-center">
          <p className="font-medium">Reading your file…</p>
          <p className="text-sm text-muted-foreground">
            Usually takes 15–30 seconds for a nightly summary.
          </p>
        </div>
      )}
      {step === "importing" && (
        <p className="text-center">Importing sales + decrementing stock…</p>
      )}
      {step === "review" && (
        <>
          <p className="text-sm">
            Found {plural(rows.length, "sale")}. Uncheck anything that&apos;s
            wrong, pick an item for unmatched rows, then confirm.
          </p>
          {unmatched > 0 && (
            <p className="text-sm text-red-600">
              {unmatched === 1
                ? "1 row couldn't"
                : `${unmatched} rows couldn't`}{" "}
              be matched to an inventory item. Pick one from the dropdown or
              uncheck them to skip.
            </p>
          )}
          <div className="overflow-x-auto">
            <table className="w-full text-sm">
              <thead>
                <tr className="text-left text-xs text-muted-foreground">
                  {REVIEW_COLUMNS.map((c) => (
                    <th key={c} scope="col" className="px-1 pb-1 font-medium">
                      {c}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => {
                  const item =
                    items.find((x) => x.id === r.matchItemId) ?? null;
                  const vs = variantsOf(item);
                  return (
                    <tr
                      key={i}
                      data-testid="review-row"
                      className={`border-t align-top ${r.keep ? "" : "opacity-50"}`}
                    >
                      <td className="p-1">
                        <input
                          type="checkbox"
                          aria-label="Keep"
                          checked={r.keep}
                          onChange={(e) => set(i, { keep: e.target.checked })}
                        />
                      </td>
                      <td className="p-1">
                        <select
                          aria-label="Item"
                          className={`${selectClass} ${r.matchItemId ? "" : "border-red-500"}`}
                          value={r.matchItemId ?? ""}
                          onChange={(e) => {
                            const next =
                              items.find((x) => x.id === e.target.value) ??
                              null;
                            set(i, {
                              matchItemId: next?.id ?? null,
                              variant:
                                matchVariant(next, r.variantRaw) ??
                                r.variantRaw,
                            });
                          }}
                        >
                          <option value="">— pick an item —</option>
                          {sorted.map((x) => (
                            <option key={x.id} value={x.id}>
                              {String(x.name ?? "")}
                            </option>
                          ))}
                        </select>
                        <span className="block text-xs text-muted-foreground">
                          from: {r.itemRaw}
                          {r.variantRaw ? ` · ${r.variantRaw}` : ""}
                        </span>
                      </td>
                      <td className="p-1">
                        {vs.length > 0 && (
                          <select
                            aria-label="Variant"
                            className={selectClass}
                            value={vs.includes(r.variant) ? r.variant : ""}
                            onChange={(e) =>
                              set(i, { variant: e.target.value })
                            }
                          >
                            <option value="">(no variant)</option>
                            {vs.map((v) => (
                              <option key={v}>{v}</option>
                            ))}
                          </select>
                        )}
                      </td>
                      <td className="p-1">
                        <Input
                          aria-label="Quantity"
                          type="number"
                          min="1"
                          className="w-16"
                          value={r.quantity}
                          onChange={(e) =>
                            set(i, {
                              quantity: parseInt(e.target.value, 10) || 1,
                            })
                          }
                        />
                      </td>
                      <td className="p-1">
                        <select
                          aria-label="Currency"
                          className={selectClass}
                          value={r.currency}
                          onChange={(e) => set(i, { currency: e.target.value })}
                        >
                          {[...new Set([...MERCH_CURRENCIES, r.currency])].map(
                            (c) => (
                              <option key={c}>{c}</option>
                            ),
                          )}
                        </select>
                      </td>
                      <td className="p-1">
                        <Input
                          aria-label="Unit price"
                          type="number"
                          step="0.01"
                          min="0"
                          className="w-20"
                          value={r.unit_price}
                          onChange={(e) =>
                            set(i, {
                              unit_price: Number.isFinite(
                                parseFloat(e.target.value),
                              )
                                ? parseFloat(e.target.value)
                                : 0,
                            })
                          }
                        />
                      </td>
                      <td className="p-1">
                        <select
                          aria-label="Payment"
                          className={selectClass}
                          value={r.payment_method}
                          onChange={(e) =>
                            set(i, {
                              payment_method:
                                e.target.value === "cash" ? "cash" : "card",
                            })
                          }
                        >
                          <option value="card">Card</option>
                          <option value="cash">Cash</option>
                        </select>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          <div className="flex flex-wrap gap-1">
            {reviewChips(rows).map((c) => (
              <span
                key={`${c.method}${c.currency}`}
                className="rounded bg-muted px-2 text-xs"
                data-testid="review-chip"
              >
                {c.method === "cash" ? "Cash" : "Card"} {symbolOf(c.currency)}
                {(c.pence / 100).toFixed(2)}
              </span>
            ))}
          </div>
        </>
      )}
    </MerchDialog>
  );
}
