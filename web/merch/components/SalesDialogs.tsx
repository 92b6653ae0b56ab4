// The night's sales: a sale by hand, a comp, and the AI upload of a terminal's summary with its
// review, merge-or-replace and import.
import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  toast,
  useConfirm,
  CancelSaveButtons,
  TextField,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { auth } from "../../identity";
import { num } from "../money";
import { storageVariant, variantsOf, type Row } from "../inventory";
import { reviewRows, type ReviewRow } from "../sales";
import { readSalesFile, storeSalesFile } from "../salesReading";
import {
  logMovement,
  merchRepo as repo,
  readNight,
  recordSale,
  refreshMerch,
  removeSale,
  shortfalls,
} from "../data";
import { MerchDialog, messageOf, plural } from "./ui";
import { SalesFilePicker } from "./SalesFilePicker";
import { SalesReview } from "./SalesReview";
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
      setUploadId(await storeSalesFile(file, tourId, tourDateId));
      setRows(reviewRows(await readSalesFile(file), items));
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

  const kept = rows.filter((r) => r.keep);
  const unmatched = kept.filter((r) => !r.matchItemId).length;
  const busy = step === "parsing" || step === "importing";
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
              onClick={() => importRows()}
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
          <SalesFilePicker
            existing={existing.length}
            error={error}
            onPick={(file) => void pick(file)}
          />
        </>
      )}
      {step === "confirm" && (
        <>
          <p className="text-sm">
            You&apos;ve already uploaded a sales report for this show —{" "}
            {plural(existing.length, "sale")} are on record. What would you like
            to do with the new file?
          </p>
          <Button variant="outline" onClick={() => pending && parse(pending)}>
            Merge
          </Button>
          <p className="text-xs text-muted-foreground">
            Add the new sales on top of what&apos;s there. Totals go up, stock
            drops further.
          </p>
          <Button variant="outline" onClick={() => replace()}>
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
          <SalesReview rows={rows} items={items} onRows={setRows} />
        </>
      )}
    </MerchDialog>
  );
}
