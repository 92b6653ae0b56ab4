// The inputs of the night's settlement: venue concessions, seller fees, the tour's card fee and
// cash receipts.
import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  savePdf,
  savedOrThrow,
  toast,
  CancelSaveButtons,
  TextField,
  type SaveOutcome,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { merchKeys, merchRepo as repo, refreshMerch } from "../data";
import type { Row } from "../inventory";
import { receiptPdf, sellerPaymentExpense } from "../receipts";
import { deductionProblem } from "../settlement";
import { loadLogo } from "../logo";
import { SignaturePad, type SignaturePadHandle } from "./SignaturePad";
import { MerchDialog } from "./ui";
import {
  ChoiceField,
  choices,
  MoneyField,
  PercentField,
  toastFailure,
} from "./FormFields";

const log = createLogger("MerchShow");

const decimal = (s: string) => {
  const n = parseFloat(s);
  return Number.isFinite(n) ? n : 0;
};
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

type Structure = "percentage" | "flat" | "per_item";

/** Says why a deduction cannot be stored, if it cannot; true when it was refused. */
function refused(title: string, record: Record<string, unknown>): boolean {
  const problem = deductionProblem(record);
  if (problem) toast({ title, description: problem, variant: "destructive" });
  return problem !== null;
}

export function ConcessionDialog({
  open,
  onOpenChange,
  tourId,
  tourDateId,
  concession,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  tourDateId: string;
  concession: Row | null;
}) {
  const qc = useQueryClient();
  const [structure, setStructure] = useState<Structure>("percentage");
  const [pct, setPct] = useState("");
  const [amount, setAmount] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [notes, setNotes] = useState("");
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    if (!open) return;
    const c = concession;
    const s = (c?.structure as Structure) ?? "percentage";
    setStructure(s);
    setPct(str(c?.percentage));
    setAmount(str(s === "per_item" ? c?.per_item_amount : c?.flat_amount));
    setCurrency(
      str(s === "per_item" ? c?.per_item_currency : c?.flat_currency) || "GBP",
    );
    setNotes(str(c?.notes));
  }, [open, concession]);
  const save = async () => {
    const body = {
      tour_date_id: tourDateId,
      structure,
      percentage: structure === "percentage" ? decimal(pct) : null,
      flat_amount: structure === "flat" ? decimal(amount) : null,
      flat_currency: structure === "flat" ? currency : null,
      per_item_amount: structure === "per_item" ? decimal(amount) : null,
      per_item_currency: structure === "per_item" ? currency : null,
      notes: notes.trim() || null,
    };
    if (refused("Could not save concession", body)) return;
    setSaving(true);
    try {
      if (concession) await repo("MerchConcession").update(concession.id, body);
      else await repo("MerchConcession").create(body);
      await refreshMerch(qc, tourId, tourDateId);
      toast({ title: concession ? "Concession updated" : "Concession added" });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Could not save concession", e);
    } finally {
      setSaving(false);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title={concession ? "Edit concession" : "Venue concession"}
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
          disabled={saving}
        >
          {saving ? "Saving…" : concession ? "Save changes" : "Add concession"}
        </CancelSaveButtons>
      }
    >
      <p className="text-sm font-medium">Structure</p>
      <div className="flex gap-1">
        {(
          [
            ["percentage", "% of gross"],
            ["flat", "Flat amount"],
            ["per_item", "Per item"],
          ] as const
        ).map(([k, label]) => (
          <Button
            key={k}
            size="sm"
            variant={structure === k ? "default" : "outline"}
            aria-pressed={structure === k}
            onClick={() => setStructure(k)}
          >
            {label}
          </Button>
        ))}
      </div>
      {structure === "percentage" ? (
        <PercentField
          label="Percentage of gross"
          note="Applied to each currency's gross separately — GBP cut on GBP sales, EUR cut on EUR sales."
          step="0.1"
          placeholder="15"
          value={pct}
          onValue={setPct}
        />
      ) : (
        <MoneyField
          label={
            structure === "flat"
              ? "Flat amount per show"
              : "Amount per item sold"
          }
          note={
            structure === "per_item"
              ? "Multiplied by total units sold tonight, regardless of item."
              : undefined
          }
          currency={currency}
          onCurrency={setCurrency}
          placeholder={structure === "flat" ? "150.00" : "2.00"}
          value={amount}
          onValue={setAmount}
        />
      )}
      <TextField
        label="Notes (optional)"
        placeholder="e.g. venue takes cut off top before fees"
        value={notes}
        onValue={setNotes}
      />
    </MerchDialog>
  );
}

export function SellerFeeDialog({
  open,
  onOpenChange,
  tourId,
  tourDateId,
  fee,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  tourDateId: string;
  fee: Row | null;
}) {
  const qc = useQueryClient();
  const [name, setName] = useState("");
  const [contact, setContact] = useState("");
  const [flat, setFlat] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [pct, setPct] = useState("");
  const [notes, setNotes] = useState("");
  useEffect(() => {
    if (!open) return;
    setName(str(fee?.seller_name));
    setContact(str(fee?.seller_contact));
    setFlat(str(fee?.flat_amount));
    setCurrency(str(fee?.flat_currency) || "GBP");
    setPct(str(fee?.percentage));
    setNotes(str(fee?.notes));
  }, [open, fee]);
  const save = async () => {
    if (!name.trim())
      return toast({
        title: "Seller name is required",
        variant: "destructive",
      });
    const body = {
      tour_date_id: tourDateId,
      seller_name: name.trim(),
      seller_contact: contact.trim() || null,
      flat_amount: flat.trim() ? decimal(flat) : null,
      flat_currency: flat.trim() ? currency : null,
      percentage: pct.trim() ? decimal(pct) : null,
      notes: notes.trim() || null,
    };
    if (refused("Could not save seller fee", body)) return;
    try {
      if (fee) await repo("MerchSellerFee").update(fee.id, body);
      else await repo("MerchSellerFee").create(body);
      await refreshMerch(qc, tourId, tourDateId);
      toast({ title: fee ? "Seller fee updated" : "Seller added" });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Could not save seller fee", e);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title={fee ? "Edit seller fee" : "Seller fee"}
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
          disabled={!name.trim()}
        >
          {fee ? "Save changes" : "Add seller"}
        </CancelSaveButtons>
      }
    >
      <TextField
        label="Seller name"
        autoFocus
        placeholder="e.g. Sarah / TM / Venue staff"
        value={name}
        onValue={setName}
      />
      <TextField
        label="Contact (optional)"
        placeholder="phone / email"
        value={contact}
        onValue={setContact}
      />
      <div className="flex flex-col gap-2 rounded border p-2">
        <p className="text-sm font-medium">Fee — enter either or both</p>
        <MoneyField
          label="Flat payment"
          currency={currency}
          onCurrency={setCurrency}
          placeholder="100.00"
          value={flat}
          onValue={setFlat}
        />
        <TextField
          label="% commission on gross"
          note="Applied per currency on gross — same rule as venue cut."
          type="number"
          step="0.1"
          min="0"
          max="100"
          placeholder="5"
          value={pct}
          onValue={setPct}
        />
      </div>
      <TextField
        label="Notes (optional)"
        placeholder="e.g. cash-only / paid at end of night"
        value={notes}
        onValue={setNotes}
      />
    </MerchDialog>
  );
}

export function CardFeeDialog({
  open,
  onOpenChange,
  tour,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tour: Row;
}) {
  const qc = useQueryClient();
  const [name, setName] = useState("");
  const [pct, setPct] = useState("");
  useEffect(() => {
    if (!open) return;
    setName(str(tour.card_processor_name));
    setPct(str(tour.card_processor_fee_percentage));
  }, [open, tour]);
  const save = async () => {
    const changes = {
      card_processor_name: name.trim() || null,
      card_processor_fee_percentage: pct.trim() === "" ? null : Number(pct),
    };
    if (refused("Could not save", changes)) return;
    try {
      await repo("Tour").update(tour.id, changes);
      await qc.invalidateQueries({ queryKey: merchKeys.tour(tour.id) });
      toast({ title: "Card fee saved" });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Could not save", e);
    }
  };
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Card processor fee"
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
        >
          Save
        </CancelSaveButtons>
      }
    >
      <p className="text-sm text-muted-foreground">
        Applied to every card sale across this tour, per currency. Leave blank
        to disable.
      </p>
      <ChoiceField
        label="Processor"
        value={name}
        onValue={setName}
        placeholder="— pick —"
        options={choices(["SumUp", "Zettle", "Square", "Stripe", "Other"])}
      />
      <PercentField
        label="Fee per transaction"
        note="Typical rates: SumUp UK 1.69%, Zettle 1.75%, Square 1.75%, Stripe 1.5% + 20p."
        step="0.01"
        placeholder="1.69"
        value={pct}
        onValue={setPct}
      />
    </MerchDialog>
  );
}

export type ReceiptMode = "customer_sale" | "seller_payment";

function dataUrlFile(dataUrl: string, name: string): File {
  const bin = atob(dataUrl.split(",")[1] ?? "");
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i += 1) bytes[i] = bin.charCodeAt(i);
  return new File([bytes], name, { type: "image/png" });
}

export function CashReceiptDialog({
  open,
  onOpenChange,
  mode,
  tourDateId,
  tourDate,
  tour,
  artist,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  mode: ReceiptMode;
  tourDateId: string;
  tourDate: Row | null;
  tour: Row | null;
  artist: Row | null;
}) {
  const qc = useQueryClient();
  const seller = mode === "seller_payment";
  const [name, setName] = useState("");
  const [contact, setContact] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [amount, setAmount] = useState("");
  const [description, setDescription] = useState("");
  const [saving, setSaving] = useState(false);
  const tm = useRef<SignaturePadHandle>(null);
  const sig = useRef<SignaturePadHandle>(null);
  useEffect(() => {
    if (!open) return;
    setName("");
    setContact("");
    setCurrency("GBP");
    setAmount("");
    setDescription(seller ? "Merch seller payment" : "Merchandise");
  }, [open, seller]);

  const save = async () => {
    const value = Number(amount);
    if (!(amount.trim() !== "" && Number.isFinite(value) && value > 0))
      return toast({ title: "Enter an amount", variant: "destructive" });
    if (seller && !name.trim())
      return toast({
        title: "Seller name is required",
        variant: "destructive",
      });
    if (seller && tm.current?.isEmpty() !== false)
      return toast({
        title: "TM signature is required",
        variant: "destructive",
      });
    if (seller && sig.current?.isEmpty() !== false)
      return toast({
        title: "Seller signature is required",
        variant: "destructive",
      });
    setSaving(true);
    const tmImage = seller ? tm.current!.toDataUrl() : null;
    const sellerImage = seller ? sig.current!.toDataUrl() : null;
    let receipt: Row;
    try {
      let urls: [string | null, string | null] = [null, null];
      if (seller) {
        const now = Date.now();
        const [a, b] = await Promise.all([
          api.integrations.Core.UploadFile({
            file: dataUrlFile(tmImage!, `tm-sig-${now}.png`),
          }),
          api.integrations.Core.UploadFile({
            file: dataUrlFile(sellerImage!, `seller-sig-${now}.png`),
          }),
        ]);
        urls = [a.file_url || a.url, b.file_url || b.url];
      }
      receipt = (await repo("MerchCashReceipt").create({
        tour_date_id: tourDateId,
        receipt_type: mode,
        recipient_name: name.trim() || null,
        recipient_contact: contact.trim() || null,
        amount: value,
        currency,
        description: description.trim() || null,
        issuer_signature_url: urls[0],
        recipient_signature_url: urls[1],
        issued_at: new Date().toISOString(),
      })) as Row;
    } catch (e) {
      setSaving(false);
      return toastFailure("Could not save receipt", e);
    }
    const tourId = String(tour?.id ?? tourDate?.tour_id ?? "");
    if (seller && tourId) {
      try {
        const expense = (await repo("Expense").create(
          await sellerPaymentExpense(
            receipt,
            tourId,
            tourDate,
            new Date().toISOString().slice(0, 10),
          ),
        )) as Row;
        await repo("MerchCashReceipt").update(receipt.id, {
          budget_entry_id: expense.id,
        });
      } catch (e) {
        log.warn("[receipt] expense entry failed:", e);
        toastFailure("Receipt saved but Expense entry failed", e);
      }
    }
    let pdf: SaveOutcome["status"] = "failed";
    try {
      const { doc, fileName } = await receiptPdf({
        receipt,
        tour,
        artist,
        show: tourDate,
        issuerSignature: tmImage,
        recipientSignature: sellerImage,
        logo: await loadLogo(artist?.logo_url),
      });
      // The notice below names the receipt: it is this save's one notice.
      pdf = (await savedOrThrow(
        savePdf(doc, fileName, null, { notice: false }),
      ))
        ? "saved"
        : "cancelled";
    } catch (e) {
      log.warn("[receipt] PDF failed:", e);
      toastFailure("Receipt saved but PDF export failed", e);
    }
    await refreshMerch(qc, tourId, tourDateId);
    // Only a PDF that was really written is announced; a failed one has its warning above.
    if (pdf === "saved")
      toast({
        title: seller
          ? "Payment recorded + receipt generated"
          : "Receipt issued",
      });
    else if (pdf === "cancelled")
      toast({
        title: seller ? "Payment recorded" : "Receipt recorded",
        description: "The receipt PDF was not saved.",
      });
    setSaving(false);
    onOpenChange(false);
  };

  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title={seller ? "Seller cash payment" : "Cash receipt to customer"}
      wide
      footer={
        <CancelSaveButtons
          onCancel={() => onOpenChange(false)}
          onSave={() => save()}
          disabled={saving}
        >
          {seller ? "Save + generate PDF" : "Issue receipt"}
        </CancelSaveButtons>
      }
    >
      <TextField
        label={seller ? "Seller name" : "Customer name (optional)"}
        value={name}
        onValue={setName}
      />
      {seller && (
        <TextField
          label="Contact (optional)"
          placeholder="phone / email"
          value={contact}
          onValue={setContact}
        />
      )}
      <MoneyField
        label="Amount"
        currency={currency}
        onCurrency={setCurrency}
        placeholder="0.00"
        value={amount}
        onValue={setAmount}
      />
      <TextField
        label="Description"
        value={description}
        onValue={setDescription}
      />
      {seller && (
        <>
          <SignaturePad ref={tm} label="Issued by (TM / tour) signature" />
          <SignaturePad ref={sig} label="Seller signature" />
        </>
      )}
    </MerchDialog>
  );
}
