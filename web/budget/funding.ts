// Funding sources of a scenario: how much of each is allocated through the lines' payer splits,
// and what deleting one clears from those splits.
import {
  fromPence,
  toPence,
  normalizePayerAllocations,
  PAYER_FUNDING,
  belongsToScenario,
  type LineType,
} from "../money";

export const FUNDING_SOURCE_TYPES = [
  { value: "grant", label: "Grant" },
  { value: "promoter", label: "Promoter" },
  { value: "sponsor", label: "Sponsor" },
  { value: "other", label: "Other" },
] as const;

export const FUNDING_STATUSES = [
  { value: "planned", label: "Planned" },
  { value: "claimed", label: "Claimed" },
  { value: "received", label: "Received" },
] as const;

type Line = Record<string, unknown> & { id: string };

/** The lines of the four kinds, keyed by line type. */
export type LinesByType = Partial<Record<LineType, readonly Line[]>>;

/**
 * Whether a line counts for the scenario: its own lines, and the lines stored without a scenario
 * when it is the default one (the budget shows and sums those as the default scenario's, so its
 * funding figures and the clearing on delete must see them too).
 */
const lineOfScenario = (
  line: Record<string, unknown>,
  scenarioId: string,
  defaultScenarioId: string | null,
) =>
  belongsToScenario(
    (line.scenario_id as string | null | undefined) ?? null,
    scenarioId,
    defaultScenarioId,
  );

/**
 * Σ of the funding entries naming `sourceId` over the scenario's lines and the given expenses
 * whose `scenario_id` is exactly the scenario's, to the penny.
 */
export function allocatedToSource(
  sourceId: string,
  scenarioId: string,
  lines: LinesByType,
  expenses: readonly Record<string, unknown>[] = [],
  defaultScenarioId: string | null = null,
): number {
  let p = 0;
  const rows = [
    ...Object.values(lines)
      .flatMap((l) => l ?? [])
      .filter((l) => lineOfScenario(l, scenarioId, defaultScenarioId)),
    ...expenses.filter((e) => e.scenario_id === scenarioId),
  ];
  for (const row of rows) {
    for (const e of normalizePayerAllocations(row.payer_allocations) ?? [])
      if (e.payer === PAYER_FUNDING && e.funding_source_id === sourceId)
        p += toPence(e.amount);
  }
  return fromPence(p);
}

export function describeFundedLine(type: LineType, line: Line): string {
  const text = (v: unknown) => (typeof v === "string" && v ? v : null);
  switch (type) {
    case "salary":
      return text(line.crew_name) ?? "Salary";
    case "accommodation":
      return text(line.location) ?? "Accommodation";
    case "bus_expense":
      return text(line.expense_type) ?? "Bus";
    default:
      return text(line.description) ?? text(line.category) ?? "Line";
  }
}

export interface FundedLine {
  type: LineType;
  line: Line;
  description: string;
  /** The split with the source's entries taken out; null when nothing is left. */
  cleared: Record<string, unknown>[] | null;
}

/** The scenario's lines whose split names the source, with the split each keeps afterwards. */
export function linesFundedBy(
  sourceId: string,
  scenarioId: string,
  lines: LinesByType,
  defaultScenarioId: string | null = null,
): FundedLine[] {
  const out: FundedLine[] = [];
  for (const [type, list] of Object.entries(lines) as [LineType, Line[]][])
    for (const line of list ?? []) {
      if (!lineOfScenario(line, scenarioId, defaultScenarioId)) continue;
      const raw = parseList(line.payer_allocations);
      if (!raw.some((e) => isFundingEntryOf(e, sourceId))) continue;
      const kept = raw.filter((e) => !isFundingEntryOf(e, sourceId));
      out.push({
        type,
        line,
        description: describeFundedLine(type, line),
        cleared: kept.length > 0 ? kept : null,
      });
    }
  return out;
}

// The stored entries as they are (other entries keep every field, reimbursement marks included).
function parseList(raw: unknown): Record<string, unknown>[] {
  let list = raw;
  if (typeof raw === "string") {
    try {
      list = JSON.parse(raw);
    } catch {
      return [];
    }
  }
  return Array.isArray(list)
    ? list.filter(
        (e): e is Record<string, unknown> => !!e && typeof e === "object",
      )
    : [];
}

const isFundingEntryOf = (e: Record<string, unknown>, sourceId: string) =>
  e.payer === PAYER_FUNDING && e.funding_source_id === sourceId;

/** The confirmation asked before deleting a source. */
export function fundingDeleteQuestion(
  name: string,
  funded: readonly FundedLine[],
) {
  if (funded.length === 0)
    return {
      title: "Remove funding source?",
      message: `Delete "${name}". No lines reference it.`,
      confirmText: "Delete",
      destructive: true,
    };
  const first = funded
    .slice(0, 3)
    .map((f) => f.description)
    .join(", ");
  const more = funded.length > 3 ? ` + ${funded.length - 3} more` : "";
  return {
    title: "Remove funding source and its allocations?",
    message: `"${name}" is attached to ${funded.length} line(s) (${first}${more}). Removing the source will also clear its allocations from those lines so the Band Cost figures stay consistent. Continue?`,
    confirmText: "Delete & clear",
    destructive: true,
  };
}

export interface FundingForm {
  name: string;
  type: string;
  status: string;
  beneficiary: string;
  amount_agreed_gbp: string;
  amount_received_gbp: string;
  exclude_from_mgmt_comm: boolean;
  notes: string;
}

export const EMPTY_FUNDING_FORM: FundingForm = {
  name: "",
  type: "grant",
  status: "planned",
  beneficiary: "",
  amount_agreed_gbp: "",
  amount_received_gbp: "",
  exclude_from_mgmt_comm: true,
  notes: "",
};

const amount = (s: string) => {
  const n = Number(s);
  return s.trim() !== "" && Number.isFinite(n) ? n : 0;
};

export function fundingRecord(form: FundingForm, scenarioId: string) {
  return {
    budget_id: scenarioId,
    name: form.name.trim(),
    type: form.type,
    beneficiary: form.beneficiary.trim() || null,
    amount_agreed_gbp: amount(form.amount_agreed_gbp),
    amount_received_gbp: amount(form.amount_received_gbp),
    status: form.status,
    exclude_from_mgmt_comm: form.exclude_from_mgmt_comm,
    notes: form.notes.trim() || null,
  };
}

export function fundingFormOf(row: Record<string, unknown>): FundingForm {
  const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
  return {
    name: text(row.name),
    type: text(row.type) || "grant",
    status: text(row.status) || "planned",
    beneficiary: text(row.beneficiary),
    amount_agreed_gbp: text(row.amount_agreed_gbp),
    amount_received_gbp: text(row.amount_received_gbp),
    exclude_from_mgmt_comm: row.exclude_from_mgmt_comm !== false,
    notes: text(row.notes),
  };
}
