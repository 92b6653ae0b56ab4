// The budget assistant's rules: what the model is told, which of its proposed actions may be
// shown at all, how they are pre-ticked, described and written. The model's answer is treated as
// untrusted input: it may touch only the five budget entities, may update or delete only records
// it was shown from this tour, and never sets ids, owners, tour, scenario or timestamps.
import { fromPence, num, toPence } from "../../money";

export const BUDGET_ENTITIES = [
  "SalaryLineItem",
  "AccommodationLineItem",
  "BudgetLineItem",
  "BusExpenseLineItem",
  "Income",
] as const;
export type BudgetEntity = (typeof BUDGET_ENTITIES)[number];

const ALIASES: Record<string, BudgetEntity> = {
  salary: "SalaryLineItem",
  salaries: "SalaryLineItem",
  salarylineitem: "SalaryLineItem",
  accommodation: "AccommodationLineItem",
  accommodations: "AccommodationLineItem",
  hotel: "AccommodationLineItem",
  accommodationlineitem: "AccommodationLineItem",
  budget_line_item: "BudgetLineItem",
  budgetlineitem: "BudgetLineItem",
  budget_item: "BudgetLineItem",
  bus_expense: "BusExpenseLineItem",
  busexpense: "BusExpenseLineItem",
  busexpenselineitem: "BusExpenseLineItem",
  bus: "BusExpenseLineItem",
  transport: "BusExpenseLineItem",
  income: "Income",
};

/** The entity a model's name stands for: an exact name, else an alias; null otherwise. */
export function resolveEntity(name: unknown): BudgetEntity | null {
  if (typeof name !== "string") return null;
  if ((BUDGET_ENTITIES as readonly string[]).includes(name))
    return name as BudgetEntity;
  return ALIASES[name.toLowerCase().replace(/[^a-z_]/g, "")] ?? null;
}

export const ITEM_CATEGORIES = [
  { value: "per_diems", label: "Per Diems" },
  { value: "airfares_ground_transport", label: "Airfares & Ground Transport" },
  { value: "misc_expenses", label: "Misc Expenses" },
  { value: "production_expenses", label: "Production Expenses" },
  { value: "production_rehearsal_expenses", label: "Production Rehearsal" },
] as const;

export const ENTITY_SCHEMAS = `- AccommodationLineItem: date "YYYY-MM-DD", location, hotel_name, number_of_rooms, rate_per_room, total_cost
- SalaryLineItem: crew_name, role, show_day_rate, travel_day_rate, number_of_show_days, number_of_travel_days, total_cost
- BudgetLineItem: category (one of per_diems, airfares_ground_transport, misc_expenses, production_expenses, production_rehearsal_expenses), description, quantity, unit_cost, total_cost
- BusExpenseLineItem: expense_type, date, description, total_cost
- Income: description, date, amount, currency, net_income_gbp`;

export const budgetActionSchema = {
  type: "object",
  properties: {
    actions: {
      type: "array",
      items: {
        type: "object",
        properties: {
          type: { type: "string" },
          entity: { type: "string" },
          id: { type: "string" },
          source_snippet: { type: "string" },
          data: { type: "object" },
          confidence: { type: "number" },
          is_alternative: { type: "boolean" },
        },
      },
    },
    summary: { type: "string" },
  },
};

const CONTEXT_FIELDS: Record<string, [BudgetEntity, string[]]> = {
  salaries: [
    "SalaryLineItem",
    [
      "id",
      "crew_name",
      "role",
      "show_day_rate",
      "travel_day_rate",
      "number_of_show_days",
      "number_of_travel_days",
      "total_cost",
    ],
  ],
  accommodations: [
    "AccommodationLineItem",
    [
      "id",
      "date",
      "location",
      "hotel_name",
      "number_of_rooms",
      "rate_per_room",
      "total_cost",
    ],
  ],
  budget_items: [
    "BudgetLineItem",
    ["id", "category", "description", "quantity", "unit_cost", "total_cost"],
  ],
  bus_expenses: [
    "BusExpenseLineItem",
    ["id", "expense_type", "date", "description", "total_cost"],
  ],
  incomes: [
    "Income",
    ["id", "description", "date", "amount", "currency", "net_income_gbp"],
  ],
};

export type Row = Record<string, unknown>;

export interface BudgetContext {
  tour: { name: string; dates: string };
  salaries: Row[];
  accommodations: Row[];
  budget_items: Row[];
  bus_expenses: Row[];
  incomes: Row[];
}

/** The tour's current budget (all scenarios) as the model is shown it. */
export function budgetContext(
  tour: Row,
  lists: Record<keyof typeof CONTEXT_FIELDS, readonly Row[]>,
): BudgetContext {
  const pick = (rows: readonly Row[], fields: string[]) =>
    rows.map((r) => Object.fromEntries(fields.map((f) => [f, r[f] ?? null])));
  const out = {
    tour: {
      name: String(tour.name ?? ""),
      dates: `${String(tour.start_date ?? "")} to ${String(tour.end_date ?? "")}`,
    },
  } as BudgetContext;
  for (const [key, [, fields]] of Object.entries(CONTEXT_FIELDS))
    (out as unknown as Record<string, Row[]>)[key] = pick(
      lists[key] ?? [],
      fields,
    );
  return out;
}

/** Ids the model was shown, per entity: the only records it may update or delete. */
export function knownIds(ctx: BudgetContext): Map<BudgetEntity, Set<string>> {
  const out = new Map<BudgetEntity, Set<string>>();
  for (const [key, [entity]] of Object.entries(CONTEXT_FIELDS))
    out.set(
      entity,
      new Set(
        ((ctx as unknown as Record<string, Row[]>)[key] ?? []).map((r) =>
          String(r.id),
        ),
      ),
    );
  return out;
}

export function budgetInstructionPrompt(
  instruction: string,
  ctx: BudgetContext,
  year: number,
): string {
  return `You are a tour budget assistant. Parse the user's instruction(s) and propose budget changes as JSON actions. The user may ask for several things at once.

INSTRUCTION: "${instruction}"

CURRENT BUDGET DATA:
${JSON.stringify(ctx)}

ENTITY SCHEMAS:
${ENTITY_SCHEMAS}

RULES:
- "entity" must be exactly one of SalaryLineItem, AccommodationLineItem, BudgetLineItem, BusExpenseLineItem, Income (exact capitalisation; no lower case, abbreviations or plurals).
- Parse all requests; propose one action per request.
- For "create" include all required fields and calculate total_cost (rooms × rate, quantity × unit_cost, show_days × show_day_rate + travel_days × travel_day_rate).
- For "update" or "delete" include the id from the existing data.
- Dates are "YYYY-MM-DD"; use ${year} when no year is given. A date range ("April 10-15") becomes one action per date.
- Give each action a confidence from 0 to 100; 95 or more when fully understood.
- A salary line's crew_name is a real person or role name taken from the instruction (e.g. "Tour Manager", "Front of House", "Jane Smith"), never generic words like "salary" or "crew".

EXAMPLES:
"Add a merch seller for 10 shows at £250" → {"actions":[{"type":"create","entity":"SalaryLineItem","data":{"crew_name":"Merch Seller","role":"Merch","show_day_rate":250,"number_of_show_days":10,"total_cost":2500},"confidence":98}],"summary":"Add a merch seller for 10 shows at £250 (£2,500)."}
"Add 4 rooms for April 10 at £150 and 5 for April 11" → two AccommodationLineItem actions dated ${year}-04-10 (total 600) and ${year}-04-11 (total 750).

Response schema: ${JSON.stringify(budgetActionSchema)}
RESPOND WITH ONLY JSON (no markdown).`;
}

export function budgetDocumentPrompt(year: number): string {
  return `You are a tour budget analyst. Extract budget-relevant cost or income lines from the attached document or image.
EXTRACT WIDELY — be permissive: bookings, search results, previews, quotes, invoices, itineraries, e-mails and typed price lists are all valid. Any visible price with one piece of context (airline and route, hotel, vendor, role) yields an action. Return zero actions only for off-topic images.
PRICE COMPARISON / MULTI-OPTION PAGES — ALWAYS RETURN ONE ACTION PER OPTION: one action per distinct price, the provider's name in the description, is_alternative true for mutually exclusive options and false for genuinely different flights or hotels; never collapse options.
Each action: type "create"; entity exactly one of SalaryLineItem, AccommodationLineItem, BudgetLineItem, BusExpenseLineItem, Income; data per the schema; a salary crew_name is a real person or role name such as "Tour Manager" or "Front of House"; confidence 0-100; source_snippet of at most 80 characters.
Routing: flight quotes, bookings, search results and listings, taxis and train tickets → BudgetLineItem airfares_ground_transport; hotel → AccommodationLineItem; tour bus, truck or vehicle hire → BusExpenseLineItem; crew or freelancer invoice or rate sheet → SalaryLineItem; ticket revenue, promoter payment, offer letter → Income; catering, supplies, gear rental → BudgetLineItem of a fitting category.
General: GBP unless stated (the cheapest visible price for "from £X" listings); dates "YYYY-MM-DD" in ${year}; no date when only times are visible; one action per invoice line and per date of a range; one passenger when not stated; flight descriptions as airline + flight number + route + departure-arrival times (e.g. "BA BA7027 LCY→BER 12:10-14:55"), omitting what is not visible; always a computed total_cost; confidence below 70 for unconfirmed listings, 70-85 for quotes, 85 and above for confirmed bookings.
ENTITY SCHEMAS:
${ENTITY_SCHEMAS}
EXAMPLES: a £22 listing with a flight number → confidence 65; a £45 listing without one → confidence 60; a comparison page of five providers between £112 and £114 → five actions, each confidence 70 with is_alternative true.
Response schema: ${JSON.stringify(budgetActionSchema)}
RESPOND WITH ONLY JSON (no markdown).`;
}

export interface Action {
  type: "create" | "update" | "delete";
  entity: BudgetEntity;
  id?: string;
  data?: Row;
  confidence?: number;
  is_alternative?: boolean;
  source_snippet?: string;
}

export interface Refusal {
  action: unknown;
  reason: string;
}

const STRIPPED = new Set([
  "id",
  "tour_id",
  "scenario_id",
  "budget_id",
  "created_by",
  "created_at",
  "updated_at",
  "created_date",
  "updated_date",
]);

/** The data of an action without the fields only the system sets. */
export function cleanData(data: unknown): Row | undefined {
  if (!data || typeof data !== "object" || Array.isArray(data))
    return undefined;
  return Object.fromEntries(
    Object.entries(data as Row).filter(([k]) => !STRIPPED.has(k)),
  );
}

/**
 * The proposal's actions that may be reviewed, and the ones refused with why: another entity,
 * an unknown type, or an update/delete of a record the model was not shown.
 */
export function screenProposal(
  proposal: unknown,
  known: Map<BudgetEntity, Set<string>>,
): { actions: Action[]; refused: Refusal[]; summary: string } {
  const p = (proposal && typeof proposal === "object" ? proposal : {}) as Row;
  const list = Array.isArray(p.actions) ? p.actions : [];
  const actions: Action[] = [];
  const refused: Refusal[] = [];
  for (const raw of list) {
    const a = (raw && typeof raw === "object" ? raw : {}) as Row;
    const entity = resolveEntity(a.entity);
    if (!entity) {
      refused.push({
        action: raw,
        reason: `Unknown entity "${String(a.entity)}"`,
      });
      continue;
    }
    const type = a.type;
    if (type !== "create" && type !== "update" && type !== "delete") {
      refused.push({
        action: raw,
        reason: `Unknown action type "${String(type)}"`,
      });
      continue;
    }
    const id = typeof a.id === "string" ? a.id : undefined;
    if (type !== "create" && (!id || !known.get(entity)?.has(id))) {
      refused.push({
        action: raw,
        reason: `${entity}: not a record of this tour`,
      });
      continue;
    }
    actions.push({
      type,
      entity,
      ...(type !== "create" ? { id } : {}),
      data: cleanData(a.data),
      confidence: typeof a.confidence === "number" ? a.confidence : undefined,
      is_alternative: a.is_alternative === true,
      source_snippet:
        typeof a.source_snippet === "string"
          ? a.source_snippet.slice(0, 80)
          : undefined,
    });
  }
  return {
    actions,
    refused,
    summary: typeof p.summary === "string" ? p.summary : "",
  };
}

/** An alternative starts unticked; anything else when its confidence is missing or ≥ 70. */
export function preTicked(a: Action): boolean {
  if (a.is_alternative) return false;
  return a.confidence === undefined || a.confidence >= 70;
}

/** The amount an action stands for: an income's net (else amount), else its total cost. */
export function actionAmount(a: Action): number {
  const d = a.data ?? {};
  if (a.entity === "Income") return num(d.net_income_gbp) || num(d.amount);
  return num(d.total_cost);
}

const gbp = (v: unknown) => `£${num(v).toFixed(2)}`;
const catLabel = (key: unknown) =>
  ITEM_CATEGORIES.find((c) => c.value === key)?.label ?? "";
export const ENTITY_LABELS: Record<BudgetEntity, string> = {
  AccommodationLineItem: "Accommodation",
  SalaryLineItem: "Salary",
  BudgetLineItem: "Budget item",
  BusExpenseLineItem: "Bus / transport",
  Income: "Income",
};

export function actionTitle(a: Action): string {
  const d = a.data ?? {};
  const join = (parts: unknown[], fallback: string) =>
    parts.filter(Boolean).map(String).join(" — ") || fallback;
  switch (a.entity) {
    case "AccommodationLineItem":
      return join([d.hotel_name, d.location, d.date], "Accommodation");
    case "SalaryLineItem":
      return join([d.crew_name, d.role], "Crew member");
    case "BudgetLineItem":
      return String(d.description || catLabel(d.category) || "Budget item");
    case "BusExpenseLineItem":
      return join([d.description, d.date], "Bus expense");
    default:
      return join([d.description, d.date], "Income");
  }
}

export function actionDetail(a: Action): string {
  const d = a.data ?? {};
  if (a.entity === "AccommodationLineItem")
    return `${num(d.number_of_rooms)} rooms × ${gbp(d.rate_per_room)}`;
  if (a.entity === "SalaryLineItem")
    return [
      `${num(d.number_of_show_days)} show days × ${gbp(d.show_day_rate)}`,
      num(d.number_of_travel_days) > 0
        ? `${num(d.number_of_travel_days)} travel × ${gbp(d.travel_day_rate)}`
        : "",
    ]
      .filter(Boolean)
      .join(" + ");
  if (a.entity === "BudgetLineItem")
    return [catLabel(d.category), `${num(d.quantity)} × ${gbp(d.unit_cost)}`]
      .filter(Boolean)
      .join(" • ");
  return "";
}

/** A quantity or rooms edit: total = quantity × unit cost (or rooms × rate) to 2 decimals, when both are > 0. */
export function editQuantity(a: Action, value: number): Action {
  const d = { ...(a.data ?? {}) };
  if (a.entity === "AccommodationLineItem") {
    d.number_of_rooms = value;
    if (value > 0 && num(d.rate_per_room) > 0)
      d.total_cost = Math.round(value * num(d.rate_per_room) * 100) / 100;
  } else {
    d.quantity = value;
    if (value > 0 && num(d.unit_cost) > 0)
      d.total_cost = Math.round(value * num(d.unit_cost) * 100) / 100;
  }
  return { ...a, data: d };
}

export interface Writer {
  create(entity: BudgetEntity, record: Row): Promise<unknown>;
  update(entity: BudgetEntity, id: string, data: Row): Promise<unknown>;
  remove(entity: BudgetEntity, id: string): Promise<unknown>;
}

export interface ApplyResult {
  written: number;
  failed: number;
  message: string;
}

/** Writes the ticked actions one by one; the scenario is the selected one, or none. */
export async function applyActions(
  actions: readonly Action[],
  ticks: readonly boolean[],
  ctx: { tourId: string; scenarioId: string | null },
  w: Writer,
): Promise<ApplyResult> {
  const errors: string[] = [];
  let written = 0;
  for (const [i, a] of actions.entries()) {
    if (!ticks[i]) continue;
    try {
      if (a.type === "create") {
        if (!a.data) throw new Error(`Missing data for ${a.entity}`);
        await w.create(a.entity, {
          ...a.data,
          tour_id: ctx.tourId,
          ...(ctx.scenarioId ? { scenario_id: ctx.scenarioId } : {}),
        });
      } else if (a.type === "update") {
        if (!a.id || !a.data) throw new Error("Missing id or data for update");
        await w.update(a.entity, a.id, a.data);
      } else {
        if (!a.id) throw new Error("Missing id for delete");
        await w.remove(a.entity, a.id);
      }
      written++;
    } catch (e) {
      errors.push(`${a.entity}: ${e instanceof Error ? e.message : String(e)}`);
    }
  }
  let message = `Added ${written} item(s)`;
  if (errors.length > 0)
    message += ` (${errors.length} failed — ${errors.slice(0, 2).join("; ")}${errors.length > 2 ? "…" : ""})`;
  return { written, failed: errors.length, message };
}

/** The one line a combined proposal becomes. */
export function combinedLine(
  actions: readonly Action[],
  ticks: readonly boolean[],
  name: string,
  category: string,
  ctx: { tourId: string; scenarioId: string | null },
): Row {
  const total = fromPence(
    actions.reduce(
      (p, a, i) => (ticks[i] ? p + toPence(actionAmount(a)) : p),
      0,
    ),
  );
  return {
    tour_id: ctx.tourId,
    category,
    description: name.trim() || "Grouped quote",
    quantity: 1,
    unit_cost: total,
    total_cost: total,
    ...(ctx.scenarioId ? { scenario_id: ctx.scenarioId } : {}),
  };
}
