/**
 * AI receipt reading: the receipt goes inline to the backend's `invoke-ai` (images scaled to at
 * most 1500 pixels on the longer side and re-encoded as JPEG 0.85, PDFs as they are) and the
 * answer is mapped onto expense fields.
 */
import { toast } from "../kit";
import { createLogger } from "../data/logger";
import { api } from "../sync";
import { receiptModel } from "./settings";

const log = createLogger("ManualExpenseDialog");

const PROMPT_HEAD = [
  "Look at this receipt or invoice image carefully and extract the actual information from it.",
  "",
  "Return ONLY a JSON object (no markdown, no explanation) with these fields filled in from what you see on the receipt:",
  '- "date": the date on the receipt in YYYY-MM-DD format',
  '- "merchant_name": the name of the shop, restaurant, or vendor',
  '- "category": best fit from: salaries, per_diems, accommodation, airfares_ground_transport, bus_expenses, misc_expenses, production_expenses, production_rehearsal_expenses',
  '- "payment_method": "card" or "cash" based on what the receipt shows',
  '- "net_amount": the pre-tax NET amount as a number (no currency symbols). This is the "subtotal" or "net" line before VAT/tax is added.',
  '- "vat_amount": the VAT / tax amount as a number (no currency symbols). Look for lines labelled "VAT", "MWST", "TVA", "IVA", "Tax", "Sales Tax", etc.',
  '- "total_amount": the final GROSS TOTAL the customer paid, as a number (no currency symbols). This equals net_amount + vat_amount.',
];

const LONG_CURRENCY_LINE =
  '- "currency": the 3-letter ISO 4217 currency code shown on the receipt. Look carefully — receipts show this as a symbol (£/$/€/¥) OR as a 3-letter code (e.g. "Částka CZK" = CZK, "PLN" = Polish złoty, "HUF" = Hungarian forint, "DKK", "SEK", "NOK", "CHF", "JPY", "AUD", "CAD"). Do NOT default to EUR for European receipts — many European countries use their own currency (Czech Republic = CZK, Poland = PLN, Hungary = HUF, Denmark = DKK, Sweden = SEK, Norway = NOK, Switzerland = CHF, Romania = RON, Bulgaria = BGN). Match exactly what\'s printed on the receipt.';

const SHORT_CURRENCY_LINE =
  '- "currency": the 3-letter ISO 4217 currency code shown on the receipt. Look carefully — receipts show this as a symbol (£/$/€/¥) OR as a 3-letter code (e.g. "CZK", "PLN", "HUF", "DKK", "SEK", "NOK", "CHF", "JPY", "AUD", "CAD"). Do NOT default to EUR for European receipts — many European countries use their own currency. Match exactly what\'s printed on the receipt.';

const PROMPT_TAIL = [
  '- "description": a brief summary of what was purchased',
  "",
  "IMPORTANT rules on the amount fields:",
  "- If the receipt shows an explicit net/subtotal AND a VAT line, return both accurately.",
  '- If the receipt shows only a single total with no VAT line broken out, set "vat_amount": 0 and put the total in BOTH "net_amount" and "total_amount".',
  '- If the receipt shows a total that includes VAT but only shows the VAT rate (e.g. "20% VAT included") without breaking out the amount, calculate it: vat_amount = total - (total / (1 + rate)), net_amount = total - vat_amount.',
  "- Always ensure net_amount + vat_amount = total_amount (allowing for tiny rounding).",
  "",
  "Extract the REAL values from the receipt image. Do not return placeholder text.",
];

/** The receipt prompt: the manual dialog sends the long currency line, the dashboard the short. */
export function receiptPrompt(currencyLine: "long" | "short"): string {
  return [
    ...PROMPT_HEAD,
    currencyLine === "long" ? LONG_CURRENCY_LINE : SHORT_CURRENCY_LINE,
    ...PROMPT_TAIL,
  ].join("\n");
}

export const MAX_RECEIPT_SIDE = 1500;

/** The size an image is sent at: scaled so its longer side is at most 1500 pixels. */
export function scaledSize(width: number, height: number) {
  const longer = Math.max(width, height);
  if (longer <= MAX_RECEIPT_SIDE) return { width, height };
  const f = MAX_RECEIPT_SIDE / longer;
  return { width: Math.round(width * f), height: Math.round(height * f) };
}

function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/** The receipt as sent inline: an image re-encoded as JPEG 0.85, anything else unchanged. */
export async function inlineReceipt(
  file: Blob,
): Promise<{ base64: string; media_type: string }> {
  if (file.type.startsWith("image/")) {
    const bitmap = await createImageBitmap(file);
    const { width, height } = scaledSize(bitmap.width, bitmap.height);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0, width, height);
    const jpeg = await new Promise<Blob | null>((r) =>
      canvas.toBlob(r, "image/jpeg", 0.85),
    );
    if (jpeg)
      return {
        base64: bytesToBase64(new Uint8Array(await jpeg.arrayBuffer())),
        media_type: "image/jpeg",
      };
  }
  return {
    base64: bytesToBase64(new Uint8Array(await file.arrayBuffer())),
    media_type: file.type || "application/pdf",
  };
}

/** The model's JSON out of an answer text: code fences removed, trimmed; null when unreadable. */
export function parseModelText(text: string): Record<string, unknown> | null {
  const cleaned = text.replace(/```(?:json)?\n?/g, "").trim();
  try {
    const v = JSON.parse(cleaned) as unknown;
    return v && typeof v === "object" ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The result of a function answer: its text (`text`, or the gateway's `response`) as JSON. */
export function readAiAnswer(answer: unknown): Record<string, unknown> | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as Record<string, unknown>;
  const text = typeof a.text === "string" ? a.text : a.response;
  if (typeof text === "string") return parseModelText(text);
  if ("error" in a) return null;
  return a;
}

export interface ReceiptFields {
  date?: string;
  name?: string;
  category?: string;
  amount_net?: string;
  vat_amount: string;
  currency?: string;
  description?: string;
  payment_method: "cash" | "credit_card";
}

const present = (v: unknown) => v !== null && v !== undefined && v !== "";

/**
 * Maps a read receipt onto the dialog's fields. Payment method and VAT are always set; the
 * others only when the receipt gave them, so the caller's values stay otherwise.
 */
export function receiptFields(
  result: Record<string, unknown> | null,
): ReceiptFields {
  const r = result ?? {};
  const fields: ReceiptFields = {
    payment_method: r.payment_method === "cash" ? "cash" : "credit_card",
    vat_amount: present(r.vat_amount) ? String(r.vat_amount) : "0",
  };
  if (present(r.date)) fields.date = String(r.date);
  if (present(r.merchant_name)) fields.name = String(r.merchant_name);
  if (present(r.category)) fields.category = String(r.category);
  const net = present(r.net_amount) ? r.net_amount : r.amount;
  if (present(net)) fields.amount_net = String(net);
  if (present(r.currency)) fields.currency = String(r.currency).toUpperCase();
  if (present(r.description)) fields.description = String(r.description);
  return fields;
}

/** Reads one receipt with the AI; null when it could not be read (the user fills the fields). */
export async function readReceiptWithAi(
  file: Blob,
  currencyLine: "long" | "short" = "long",
): Promise<Record<string, unknown> | null> {
  try {
    const inline_image = await inlineReceipt(file);
    const { data, error } = await api.functions.invoke("invoke-ai", {
      model: receiptModel(),
      prompt: receiptPrompt(currencyLine),
      inline_image,
    });
    if (error) {
      const status = (error as { context?: { status?: number } }).context
        ?.status;
      log.warn(`AI error ${status ?? ""}:`, String(error));
      return null;
    }
    return readAiAnswer(data);
  } catch (e) {
    log.warn("AI Extraction failed:", e);
    return null;
  }
}

/**
 * Says that a receipt could not be read: the fields keep what the user entered, and the user
 * completes them by hand.
 */
export function sayReceiptUnread(): void {
  toast({
    title: "Could not read the receipt",
    description:
      "The AI reader did not answer. The receipt is attached; please fill in the fields yourself.",
    variant: "destructive",
  });
}
