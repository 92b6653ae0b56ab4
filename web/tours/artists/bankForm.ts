/** The bank and invoicing form of an artist and the fields it writes. */

export type Row = Record<string, unknown>;

export const BANK_FIELDS = [
  "bank_account_name",
  "bank_sort_code",
  "bank_account_number",
  "bank_iban",
  "bank_swift_bic",
] as const;
export const INVOICE_TEXT_FIELDS = [
  "billing_name",
  "company_number",
  "vat_number",
  "billing_address",
  "invoice_email",
] as const;
export const BILLING_CURRENCIES = ["GBP", "EUR", "USD"] as const;

export type BankForm = Record<
  | (typeof BANK_FIELDS)[number]
  | (typeof INVOICE_TEXT_FIELDS)[number]
  | "payment_terms_days"
  | "billing_currency",
  string
>;

export function bankFormFromArtist(a: Row): BankForm {
  const text = (x: unknown) => (x === null || x === undefined ? "" : String(x));
  const form = {} as BankForm;
  for (const k of [
    ...BANK_FIELDS,
    ...INVOICE_TEXT_FIELDS,
    "payment_terms_days",
    "billing_currency",
  ] as const)
    form[k] = text(a[k]);
  return form;
}

/** Payment terms: a whole number of days, 0 or more; null when empty or invalid. */
export function parsePaymentTerms(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  return Number.parseInt(t, 10);
}

/**
 * Bank fields as typed; invoicing text empty → null; payment terms an integer or null. Without
 * `withBank` (the stored bank details were never read into the form) the bank fields are left
 * out, so saving the invoicing details cannot empty them.
 */
export function bankChangesFromForm(form: BankForm, withBank = true): Row {
  const out: Row = {};
  if (withBank) for (const k of BANK_FIELDS) out[k] = form[k];
  for (const k of INVOICE_TEXT_FIELDS) out[k] = form[k].trim() ? form[k] : null;
  out.payment_terms_days = parsePaymentTerms(form.payment_terms_days);
  out.billing_currency = (BILLING_CURRENCIES as readonly string[]).includes(
    form.billing_currency,
  )
    ? form.billing_currency
    : null;
  return out;
}
