// The payer split of a line or an expense between the band, funding sources and the promoter.
import { fromPence, num, toPence } from "./pence";

export const PAYER_BAND = "band";
export const PAYER_FUNDING = "funding";
export const PAYER_PROMOTER = "promoter";
export const UPFRONT_BAND = "band";
export const UPFRONT_INDIVIDUAL = "individual";
export const UPFRONT_PROMOTER = "promoter";
export const UPFRONT_OTHER = "other";

export interface PayerEntry {
  payer: string;
  funding_source_id: string | null;
  amount: number;
  paid_upfront_by: string | null;
  paid_upfront_by_name: string | null;
  reimbursement_paid?: boolean;
}

/** The entries of a stored split, or null when there is none usable. */
export function normalizePayerAllocations(raw: unknown): PayerEntry[] | null {
  let list = raw;
  if (typeof raw === "string") {
    try {
      list = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  if (!Array.isArray(list) || list.length === 0) return null;
  const entries = list
    .filter((e): e is Record<string, unknown> => !!e && typeof e === "object")
    .map((e) => {
      const entry: PayerEntry = {
        payer: typeof e.payer === "string" && e.payer ? e.payer : PAYER_BAND,
        funding_source_id:
          typeof e.funding_source_id === "string" ? e.funding_source_id : null,
        amount: num(e.amount),
        paid_upfront_by:
          typeof e.paid_upfront_by === "string" ? e.paid_upfront_by : null,
        paid_upfront_by_name:
          typeof e.paid_upfront_by_name === "string"
            ? e.paid_upfront_by_name
            : null,
      };
      // A reimbursement already marked paid stays paid when the split is saved again.
      if (typeof e.reimbursement_paid === "boolean")
        entry.reimbursement_paid = e.reimbursement_paid;
      return entry;
    })
    .filter((e) => e.amount > 0);
  return entries.length > 0 ? entries : null;
}

export interface LineSplit {
  total: number;
  bandAmount: number;
  fundingAmount: number;
  promoterAmount: number;
  perSource: Record<string, number>;
  allocations: PayerEntry[] | { payer: string; amount: number }[];
  isDefault: boolean;
}

export function splitLineByPayer(
  line: { payer_allocations?: unknown },
  amount: unknown,
): LineSplit {
  const totalP = toPence(amount);
  const entries = normalizePayerAllocations(line.payer_allocations);
  if (!entries) {
    const total = fromPence(totalP);
    return {
      total,
      bandAmount: total,
      fundingAmount: 0,
      promoterAmount: 0,
      perSource: {},
      allocations: [{ payer: PAYER_BAND, amount: total }],
      isDefault: true,
    };
  }
  let band = 0;
  let funding = 0;
  let promoter = 0;
  const perSource: Record<string, number> = {};
  for (const e of entries) {
    const p = toPence(e.amount);
    if (e.payer === PAYER_FUNDING) {
      funding += p;
      if (e.funding_source_id)
        perSource[e.funding_source_id] = fromPence(
          toPence(perSource[e.funding_source_id]) + p,
        );
    } else if (e.payer === PAYER_PROMOTER) promoter += p;
    else band += p;
  }
  const remainder = totalP - (band + funding + promoter);
  if (remainder > 0) band += remainder; // above half a penny = at least one penny
  return {
    total: fromPence(totalP),
    bandAmount: fromPence(band),
    fundingAmount: fromPence(funding),
    promoterAmount: fromPence(promoter),
    perSource,
    allocations: entries,
    isDefault: false,
  };
}

export function checkPayerAllocations(
  raw: unknown,
  lineTotal: unknown,
): { sum: number; lineTotal: number; delta: number; over: boolean } | null {
  const entries = normalizePayerAllocations(raw);
  if (!entries) return null;
  const sumP = entries.reduce((s, e) => s + toPence(e.amount), 0);
  const deltaP = sumP - toPence(lineTotal);
  if (deltaP === 0) return null;
  return {
    sum: fromPence(sumP),
    lineTotal: num(lineTotal),
    delta: fromPence(deltaP),
    over: deltaP > 0,
  };
}

export function sumPayerSplits<T extends Record<string, unknown>>(
  lines: readonly T[],
  amountOf: (line: T) => unknown,
): {
  totalRunCost: number;
  bandCost: number;
  externallyFunded: number;
  perSource: Record<string, number>;
} {
  let total = 0;
  let band = 0;
  let external = 0;
  const perSourceP: Record<string, number> = {};
  for (const line of lines) {
    const s = splitLineByPayer(line, amountOf(line));
    total += toPence(s.total);
    band += toPence(s.bandAmount);
    external += toPence(s.fundingAmount) + toPence(s.promoterAmount);
    for (const [id, v] of Object.entries(s.perSource))
      perSourceP[id] = (perSourceP[id] ?? 0) + toPence(v);
  }
  const perSource: Record<string, number> = {};
  for (const [id, p] of Object.entries(perSourceP))
    perSource[id] = fromPence(p);
  return {
    totalRunCost: fromPence(total),
    bandCost: fromPence(band),
    externallyFunded: fromPence(external),
    perSource,
  };
}

export interface FundingSourceRow {
  id: string;
  exclude_from_mgmt_comm?: boolean | null;
  amount_agreed_gbp?: number | string | null;
  amount_received_gbp?: number | string | null;
}

export function sumExcludedFromMgmtCommission(
  sources: readonly FundingSourceRow[],
  perSource: Record<string, number>,
): number {
  let p = 0;
  for (const s of sources)
    if (s.exclude_from_mgmt_comm === true) p += toPence(perSource[s.id]);
  return fromPence(p);
}

export function fundingSourceStatus(
  source: FundingSourceRow,
  allocated: unknown,
): {
  agreed: number;
  allocated: number;
  received: number;
  outstanding: number;
  overAllocated: boolean;
} {
  const agreed = num(source.amount_agreed_gbp);
  const received = num(source.amount_received_gbp);
  return {
    agreed,
    allocated: num(allocated),
    received,
    outstanding: Math.max(0, fromPence(toPence(agreed) - toPence(received))),
    overAllocated: toPence(allocated) > toPence(agreed) + 1,
  };
}

/** One row of the "Paid by" editor; `reimbursement_paid` rides along unseen so a re-save keeps it. */
export interface PayerRow {
  payer: string;
  funding_source_id: string;
  amount: string | number;
  paid_upfront_by: string;
  paid_upfront_by_name: string;
  reimbursement_paid?: boolean;
}

/** The editor's rows for a line's stored split (none when the band pays it all). */
export function payerRowsOf(raw: unknown): PayerRow[] {
  return (normalizePayerAllocations(raw) ?? []).map((e) => ({
    payer: e.payer,
    funding_source_id: e.funding_source_id ?? "",
    amount: e.amount,
    paid_upfront_by: e.paid_upfront_by ?? "",
    paid_upfront_by_name: e.paid_upfront_by_name ?? "",
    ...(e.reimbursement_paid !== undefined
      ? { reimbursement_paid: e.reimbursement_paid }
      : {}),
  }));
}

/** What is left of the line total after the rows, never below 0. */
export function payerRemainder(
  rows: readonly PayerRow[],
  lineTotal: unknown,
): number {
  const left =
    toPence(lineTotal) - rows.reduce((s, r) => s + toPence(r.amount), 0);
  return left > 0 ? fromPence(left) : 0;
}

/**
 * The split to store: entries above 0, or null when nothing remains or the band pays it all. A
 * reimbursement already marked paid stays marked.
 */
export function payerSplitToSave(
  rows: readonly PayerRow[],
  lineTotal: unknown,
): PayerEntry[] | null {
  const entries: PayerEntry[] = rows
    .filter((r) => num(r.amount) > 0)
    .map((r) => {
      const e: PayerEntry = {
        payer: r.payer,
        funding_source_id:
          r.payer === PAYER_FUNDING && r.funding_source_id
            ? r.funding_source_id
            : null,
        amount: num(r.amount),
        paid_upfront_by: r.paid_upfront_by || null,
        paid_upfront_by_name: r.paid_upfront_by_name.trim() || null,
      };
      if (r.reimbursement_paid !== undefined)
        e.reimbursement_paid = r.reimbursement_paid;
      return e;
    });
  if (entries.length === 0) return null;
  const sum = entries.reduce((s, e) => s + toPence(e.amount), 0);
  if (
    entries.every((e) => e.payer === PAYER_BAND) &&
    Math.abs(sum - toPence(lineTotal)) <= 1
  )
    return null;
  return entries;
}

export interface ReimbursementItem {
  lineType: string;
  lineId: string;
  /** Position of the entry in the line's split. */
  allocIndex: number;
  rawAllocations: PayerEntry[];
  description: string;
  payer: string;
  fundingSourceName: string | null;
  amount: number;
  paid: boolean;
}

const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

function reimbursementDescription(
  lineType: string,
  line: Record<string, unknown>,
) {
  switch (lineType) {
    case "salary":
      return `${str(line.crew_name) || "Salary"}${line.role ? ` (${str(line.role)})` : ""}`;
    case "accommodation":
      return `${str(line.location) || "Accommodation"}${line.date ? ` — ${str(line.date)}` : ""}`;
    case "bus_expense":
      return `${str(line.expense_type) || "Bus expense"}${line.date ? ` — ${str(line.date)}` : ""}`;
    default:
      return str(line.description) || str(line.category) || "Line item";
  }
}

/**
 * Parts of lines the band paid upfront that a funding source or the promoter agreed to cover:
 * each is owed back to the band until marked paid.
 */
export function reimbursementItems(
  linesByType: readonly [string, readonly Record<string, unknown>[]][],
  fundingSources: readonly { id: string; name?: unknown }[],
): ReimbursementItem[] {
  const names = new Map(fundingSources.map((s) => [s.id, str(s.name)]));
  const out: ReimbursementItem[] = [];
  for (const [lineType, lines] of linesByType)
    for (const line of lines) {
      const entries = normalizePayerAllocations(line.payer_allocations);
      if (!entries) continue;
      entries.forEach((e, allocIndex) => {
        if (e.payer === PAYER_BAND || e.paid_upfront_by !== UPFRONT_BAND)
          return;
        out.push({
          lineType,
          lineId: str(line.id),
          allocIndex,
          rawAllocations: entries,
          description: reimbursementDescription(lineType, line),
          payer: e.payer,
          fundingSourceName:
            e.payer === PAYER_FUNDING
              ? (names.get(e.funding_source_id ?? "") ?? "(deleted source)")
              : null,
          amount: e.amount,
          paid: e.reimbursement_paid === true,
        });
      });
    }
  return out;
}

/** The line's split with one entry's reimbursement flipped; the other entries unchanged. */
export function flipReimbursement(item: ReimbursementItem): PayerEntry[] {
  return item.rawAllocations.map((e, i) =>
    i === item.allocIndex ? { ...e, reimbursement_paid: !item.paid } : e,
  );
}
