import { Eye, EyeOff } from "lucide-react";
import { useEffect, useState } from "react";
import { Button, Input, Label, Textarea, toast } from "../../../kit";
import { failureText, readBankDetails, repo } from "../artistData";
import type { Row } from "../artistRoster";
import {
  BANK_FIELDS,
  bankChangesFromForm,
  bankFormFromArtist,
  BILLING_CURRENCIES,
  type BankForm,
} from "../bankForm";
import { VerifyIdentityDialog } from "./VerifyIdentityDialog";

const MASK = "••••••••";

const BANK_LABELS: Record<(typeof BANK_FIELDS)[number], [string, string?]> = {
  bank_account_name: ["Account Name"],
  bank_sort_code: ["Sort Code", "00-00-00"],
  bank_account_number: ["Account Number"],
  bank_iban: ["IBAN"],
  bank_swift_bic: ["SWIFT / BIC"],
};

/**
 * Bank and invoicing details. Bank fields stay masked until the user's password is checked
 * again; `unlocked` belongs to the opened artist and is reset by the parent when another
 * artist is opened.
 */
export function BankTab(props: {
  artist: Row;
  email: string;
  unlocked: boolean;
  onUnlocked(): void;
  onSaved(): Promise<void>;
}) {
  const { artist, email, unlocked, onUnlocked, onSaved } = props;
  const [form, setForm] = useState<BankForm>(() => bankFormFromArtist(artist));
  const [shown, setShown] = useState(false);
  const [verifying, setVerifying] = useState(false);
  // Whether the stored bank details were read into the form (they are not in the artist row).
  const [bankLoaded, setBankLoaded] = useState(false);
  useEffect(() => {
    setForm(bankFormFromArtist(artist));
    setShown(false);
    setBankLoaded(false);
    let current = true;
    void readBankDetails(String(artist.id)).then((details) => {
      if (!current || !details) return;
      const loaded = bankFormFromArtist(details);
      setForm((f) => ({
        ...f,
        ...Object.fromEntries(BANK_FIELDS.map((k) => [k, loaded[k]])),
      }));
      setBankLoaded(true);
    });
    return () => {
      current = false;
    };
  }, [artist.id]); // eslint-disable-line react-hooks/exhaustive-deps

  const visible = shown && unlocked;
  const set = (k: keyof BankForm, v: string) =>
    setForm((f) => ({ ...f, [k]: v }));

  async function save() {
    try {
      await repo("Artist").update(
        String(artist.id),
        bankChangesFromForm(form, bankLoaded),
      );
      toast({ title: "Saved", description: "Bank details updated." });
      await onSaved();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  const text = (
    k: keyof BankForm,
    label: string,
    extra: { placeholder?: string; type?: string; min?: number } = {},
  ) => (
    <div key={k} className="space-y-1">
      <Label htmlFor={`bank-${k}`}>{label}</Label>
      <Input
        id={`bank-${k}`}
        {...extra}
        value={form[k]}
        onChange={(e) => set(k, e.target.value)}
      />
    </div>
  );

  return (
    <div className="space-y-6">
      <section className="space-y-3">
        <div className="flex items-center justify-between">
          <div>
            <h3 className="font-semibold">Bank Details</h3>
            <p className="text-xs text-muted-foreground">
              Stored securely. Only visible to admin users.
            </p>
          </div>
          <Button
            variant="outline"
            size="sm"
            onClick={() =>
              shown
                ? setShown(false)
                : unlocked
                  ? setShown(true)
                  : setVerifying(true)
            }
          >
            {visible ? (
              <EyeOff className="mr-1 h-4 w-4" />
            ) : (
              <Eye className="mr-1 h-4 w-4" />
            )}
            {visible ? "Hide" : "Show"}
          </Button>
        </div>
        <div className="grid grid-cols-2 gap-3">
          {BANK_FIELDS.map((k) => {
            const [label, placeholder] = BANK_LABELS[k];
            return (
              <div key={k} className="space-y-1">
                <Label htmlFor={`bank-${k}`}>{label}</Label>
                <Input
                  id={`bank-${k}`}
                  readOnly={!visible}
                  autoComplete="off"
                  placeholder={placeholder}
                  data-masked={visible ? "false" : "true"}
                  // Masked fields never put the stored value into the page.
                  value={visible ? form[k] : form[k] ? MASK : ""}
                  onChange={(e) => set(k, e.target.value)}
                />
              </div>
            );
          })}
        </div>
      </section>
      <section className="space-y-3">
        <div>
          <h3 className="font-semibold">Invoicing details</h3>
          <p className="text-xs text-muted-foreground">
            Used on invoices the artist issues to promoters / venues.
          </p>
        </div>
        <div className="grid grid-cols-2 gap-3">
          {text("billing_name", "Billing / company name")}
          {text("company_number", "Company number")}
          {text("vat_number", "VAT number")}
          {text("invoice_email", "Invoice email", { type: "email" })}
          {text("payment_terms_days", "Payment terms (days)", {
            type: "number",
            min: 0,
          })}
          <div className="space-y-1">
            <Label htmlFor="bank-billing_currency">Currency</Label>
            <select
              id="bank-billing_currency"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={form.billing_currency}
              onChange={(e) => set("billing_currency", e.target.value)}
            >
              <option value="" />
              {BILLING_CURRENCIES.map((c) => (
                <option key={c} value={c}>
                  {c}
                </option>
              ))}
            </select>
          </div>
        </div>
        <div className="space-y-1">
          <Label htmlFor="bank-billing_address">Billing address</Label>
          <Textarea
            id="bank-billing_address"
            value={form.billing_address}
            onChange={(e) => set("billing_address", e.target.value)}
          />
        </div>
      </section>
      <Button onClick={() => save()}>Save Bank & Invoicing</Button>
      <VerifyIdentityDialog
        open={verifying}
        email={email}
        onClose={() => setVerifying(false)}
        onVerified={() => {
          onUnlocked();
          setShown(true);
        }}
      />
    </div>
  );
}
