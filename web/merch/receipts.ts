/**
 * Cash receipts: the seller-payment expense on the tour and the receipt PDF. The expense follows
 * the spent-currency convention: `currency` is the receipt's, `amount` the GBP figure at the
 * show day's rate. A failed rate lookup books nothing: paying a seller €120 must never show as
 * £120.
 */
import { mulMoney, fetchFxRate } from "../money";
import { currencyOf, num, symbolOf } from "./money";
import { drawLogo, type Logo } from "./logo";
import { merchPdf } from "./pdfFont";

type Rec = Record<string, unknown>;

export const safePart = (s: string) => s.replace(/[^\p{L}\p{N}_-]+/gu, "_");

export const showVenue = (show: Rec | null | undefined) =>
  String(show?.venue_name || show?.name || "");

export const showDay = (show: Rec | null | undefined) =>
  String(show?.date ?? "").slice(0, 10);

/** The expense record of a seller payment; rejects with the rate error when there is no rate. */
export async function sellerPaymentExpense(
  receipt: Rec,
  tourId: string,
  show: Rec | null,
  today: string,
  fx: typeof fetchFxRate = fetchFxRate,
): Promise<Rec> {
  const currency = currencyOf(receipt.currency);
  const day = showDay(show) || today;
  const rate = currency === "GBP" ? 1 : (await fx(currency, "GBP", day)).rate;
  const name = String(receipt.recipient_name ?? "").trim() || "Merch seller";
  const venue = String(show?.venue_name ?? "");
  return {
    tour_id: tourId,
    category: "salaries",
    description: `Merch seller cash — ${name}${venue ? ` · ${venue}` : ""}`,
    name,
    vendor: name,
    amount: mulMoney(receipt.amount, rate),
    currency,
    exchange_rate_to_gbp: rate,
    expense_date: day,
    payment_method: "cash",
    notes: `From Merch cash receipt (id: ${String(receipt.id)})`,
  };
}

const britishDay = (ymd: string) =>
  ymd
    ? new Intl.DateTimeFormat("en-GB", {
        weekday: "long",
        day: "numeric",
        month: "long",
        year: "numeric",
        timeZone: "UTC",
      }).format(new Date(`${ymd}T00:00:00Z`))
    : "";

const britishDateTime = (iso: string) =>
  new Intl.DateTimeFormat("en-GB", {
    dateStyle: "short",
    timeStyle: "short",
  }).format(new Date(iso));

export async function receiptPdf({
  receipt,
  tour,
  artist,
  show,
  issuerSignature,
  recipientSignature,
  logo = null,
}: {
  receipt: Rec;
  tour: Rec | null;
  artist: Rec | null;
  show: Rec | null;
  issuerSignature: string | null;
  recipientSignature: string | null;
  logo?: Logo | null;
}) {
  const doc = await merchPdf(
    { unit: "pt", format: "a4" },
    { receipt, tour, artist, show },
  );
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const M = 50;
  const seller = receipt.receipt_type === "seller_payment";
  if (drawLogo(doc, logo, M, 40, 40, 160) === null) {
    doc.setFont("helvetica", "bold");
    doc.setFontSize(18);
    doc.text(String(artist?.name ?? ""), M, 70);
  }
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  doc.setTextColor(110);
  doc.text(seller ? "Seller cash payment receipt" : "Cash sale receipt", M, 86);
  const right = [
    String(tour?.name ?? ""),
    showVenue(show),
    britishDay(showDay(show)),
    `Issued ${britishDateTime(String(receipt.issued_at))}`,
  ];
  right.forEach((t, i) => doc.text(t, W - M, 60 + i * 14, { align: "right" }));
  let y = Math.max(86, 60 + (right.length - 1) * 14) + 24;
  doc.setFontSize(9);
  doc.setFont("helvetica", "bold");
  doc.text(seller ? "PAYMENT TO SELLER" : "AMOUNT RECEIVED", M, y);
  y += 32;
  doc.setFontSize(30);
  doc.setTextColor(31, 41, 51);
  const cur = currencyOf(receipt.currency);
  const sym = symbolOf(cur);
  doc.text(sym, M, y);
  doc.text(num(receipt.amount).toFixed(2), M + doc.getTextWidth(sym) + 4, y);
  y += 14;
  doc.setDrawColor(220);
  doc.line(M, y, W - M, y);
  y += 20;
  doc.setFontSize(10);
  const rows: [string, string][] = [
    [
      seller ? "Paid to" : "Received from",
      String(receipt.recipient_name || "—"),
    ],
    ["Contact", String(receipt.recipient_contact ?? "")],
    ["Description", String(receipt.description ?? "")],
    ["Currency", cur],
  ];
  for (const [label, value] of rows) {
    if (!value) continue;
    doc.setFont("helvetica", "normal");
    doc.setTextColor(110);
    doc.text(label, M, y);
    doc.setFont("helvetica", "bold");
    doc.setTextColor(31, 41, 51);
    doc.text(value, M + 110, y);
    y += 15;
  }
  if (seller) {
    y += 10;
    const bw = (W - 100 - 20) / 2;
    [issuerSignature, recipientSignature].forEach((img, i) => {
      const x = M + i * (bw + 20);
      doc.setDrawColor(200);
      doc.rect(x, y, bw, 60);
      if (!img) return;
      // Fitted inside the box's inner margin, keeping the drawing's proportions.
      const { width, height } = doc.getImageProperties(img);
      const f = Math.min((bw - 12) / width, 48 / height);
      const w = width * f;
      const h = height * f;
      doc.addImage(img, "PNG", x + (bw - w) / 2, y + (60 - h) / 2, w, h);
    });
    doc.setFontSize(8);
    doc.setFont("helvetica", "normal");
    doc.setTextColor(110);
    doc.text("Issued by (tour / TM)", M, y + 72);
    doc.text(
      receipt.recipient_name
        ? `Received by ${String(receipt.recipient_name)}`
        : "Received by (seller)",
      M + bw + 20,
      y + 72,
    );
  }
  doc.setFontSize(8);
  doc.setTextColor(110);
  doc.text(
    `Generated by Quelvar Suite · ${britishDateTime(new Date().toISOString())}`,
    M,
    H - 24,
  );
  const kind = seller ? "seller-payment" : "cash-receipt";
  const fileName = `${kind}-${safePart(String(tour?.name || "tour"))}-${showDay(show)}-${safePart(
    showVenue(show) || "show",
  )}.pdf`;
  return { doc, fileName };
}
