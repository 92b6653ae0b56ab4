/**
 * The rules of the two tours lists (the artist's tours page and the Budgeting list): which tours
 * are deleted or finished, their order, the split into tabs, the merging of tours that share a
 * name, who sees which tour, and the figures of a Budgeting card.
 *
 * Invariants:
 *  1. A tour is deleted when its `status` is "deleted" or `deleted_at` is set; deleted tours are
 *     never listed, only counted for the bin.
 *  2. "Finished" is end (else start) + 7 days before now; a tour without dates never finishes.
 *  3. Every money figure goes through the budget's pence arithmetic.
 */
import { formatMoney } from "../kit";
import { sumIncomes } from "../budget";
import {
  num,
  openingScenarioId,
  rowsOfScenario,
  sumBy,
  fromPence,
  toPence,
  type ScenarioRef,
} from "../money";

export type TourRow = Record<string, unknown> & { id: string };

const DAY_MS = 86_400_000;
const FAR_FUTURE = "2099-12-31";

const text = (v: unknown): string => (typeof v === "string" ? v : "");
export const normName = (v: unknown): string => text(v).trim().toLowerCase();

export function isDeleted(t: TourRow): boolean {
  return t.status === "deleted" || !!t.deleted_at;
}

/** Local midnight of a "YYYY-MM-DD" date (or the date part of a longer value), or null. */
export function localDay(value: unknown): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text(value));
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
}

export function isFinished(t: TourRow, now: Date = new Date()): boolean {
  const last = localDay(t.end_date) ?? localDay(t.start_date);
  if (!last) return false;
  return last.getTime() + 7 * DAY_MS < now.getTime();
}

/** Start ascending, end ascending (missing dates last), then the newer creation first. */
export function compareTours(a: TourRow, b: TourRow): number {
  const sa = text(a.start_date) || FAR_FUTURE;
  const sb = text(b.start_date) || FAR_FUTURE;
  if (sa !== sb) return sa < sb ? -1 : 1;
  const ea = text(a.end_date) || FAR_FUTURE;
  const eb = text(b.end_date) || FAR_FUTURE;
  if (ea !== eb) return ea < eb ? -1 : 1;
  const ca = text(a.created_at);
  const cb = text(b.created_at);
  return ca === cb ? 0 : ca > cb ? -1 : 1;
}

export function sortTours<T extends TourRow>(tours: readonly T[]): T[] {
  return [...tours].sort(compareTours);
}

/** Newest end (else start) first, for the Previous tabs. */
export function sortNewestFirst<T extends TourRow>(tours: readonly T[]): T[] {
  const key = (t: TourRow) => text(t.end_date) || text(t.start_date);
  return [...tours].sort((a, b) =>
    key(a) === key(b) ? 0 : key(a) > key(b) ? -1 : 1,
  );
}

export type ArtistTab = "current" | "previous" | "offers" | "archived";

export interface ArtistTabs {
  current: TourRow[];
  previous: TourRow[];
  offers: TourRow[];
  archived: TourRow[];
  binCount: number;
}

/** The artist's tours (already matched by name) split into the page's tabs. */
export function splitArtistTours(
  tours: readonly TourRow[],
  now: Date = new Date(),
): ArtistTabs {
  const out: ArtistTabs = {
    current: [],
    previous: [],
    offers: [],
    archived: [],
    binCount: 0,
  };
  for (const t of tours) {
    if (isDeleted(t)) {
      out.binCount += 1;
      continue;
    }
    if (t.status === "offer") out.offers.push(t);
    else if (t.status === "archived") out.archived.push(t);
    else if (isFinished(t, now)) out.previous.push(t);
    else out.current.push(t);
  }
  return out;
}

/** One tile of the artist's tours page: tours sharing a name shown as one. */
export interface TourTile {
  /** The first tour in order: its id, name and status are the tile's. */
  tour: TourRow;
  ids: string[];
  tours: TourRow[];
  start: string | null;
  end: string | null;
}

/** Sorts, then merges tours whose trimmed lower-cased names match (the first supplies the tile). */
export function mergeTiles(
  tours: readonly TourRow[],
  newestFirst = false,
): TourTile[] {
  const byName = new Map<string, TourTile>();
  for (const t of sortTours(tours)) {
    const key = normName(t.name);
    const start = text(t.start_date) || null;
    const end = text(t.end_date) || null;
    const tile = byName.get(key);
    if (!tile) {
      byName.set(key, { tour: t, ids: [t.id], tours: [t], start, end });
      continue;
    }
    tile.ids.push(t.id);
    tile.tours.push(t);
    if (start && (!tile.start || start < tile.start)) tile.start = start;
    if (end && (!tile.end || end > tile.end)) tile.end = end;
  }
  const tiles = [...byName.values()];
  if (!newestFirst) return tiles;
  const key = (t: TourTile) => t.end ?? t.start ?? "";
  return tiles.sort((a, b) =>
    key(a) === key(b) ? 0 : key(a) > key(b) ? -1 : 1,
  );
}

/** Who is looking at a list. */
export interface Viewer {
  email: string;
  role: string | null;
  /** Super administrator or role "developer". */
  privileged: boolean;
  /** `artist_name` of the viewer's `ArtistUserPermission` rows. */
  permittedArtists: readonly string[];
  /** Tour ids of the viewer's `TourMember` rows. */
  memberTours: readonly string[];
}

function assignedTo(t: TourRow, email: string): boolean {
  const users = t.assigned_users;
  if (!Array.isArray(users)) return false;
  return users.some((u) => normName(u) === email);
}

/**
 * The tours of the Budgeting list: visible (not deleted, not archived, offers only for the
 * privileged or the artist's owner), then, for everybody but the privileged, only tours with a
 * "budgeting" link, and for non-admins only their own.
 */
export function budgetingTours(
  tours: readonly TourRow[],
  viewer: Viewer,
  artists: readonly Record<string, unknown>[],
  moduleLinks: readonly Record<string, unknown>[],
): TourRow[] {
  const email = normName(viewer.email);
  const ownerOf = new Map<string, string>();
  for (const a of artists) {
    if (!ownerOf.has(text(a.name)))
      ownerOf.set(text(a.name), normName(a.owner_email));
  }
  const budgeting = new Set(
    moduleLinks
      .filter((l) => l.module_name === "budgeting")
      .map((l) => text(l.tour_id)),
  );
  const permitted = new Set(viewer.permittedArtists.map(normName));
  const members = new Set(viewer.memberTours);
  return tours.filter((t) => {
    if (isDeleted(t) || t.status === "archived") return false;
    if (t.status === "offer" && !viewer.privileged) {
      if (!email || ownerOf.get(text(t.artist_name)) !== email) return false;
    }
    if (viewer.privileged) return true;
    if (!budgeting.has(t.id)) return false;
    if (viewer.role === "admin") return true;
    return (
      members.has(t.id) ||
      permitted.has(normName(t.artist_name)) ||
      assignedTo(t, email)
    );
  });
}

/** Listed tours grouped by artist name ("Unknown Artist" when empty), names alphabetical. */
export function groupByArtist(
  tours: readonly TourRow[],
): [string, TourRow[]][] {
  const groups = new Map<string, TourRow[]>();
  for (const t of tours) {
    const name = text(t.artist_name).trim() || "Unknown Artist";
    groups.set(name, [...(groups.get(name) ?? []), t]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([name, list]) => [name, sortTours(list)]);
}

export interface CardLines {
  salaries: readonly Record<string, unknown>[];
  accommodations: readonly Record<string, unknown>[];
  budgetLineItems: readonly Record<string, unknown>[];
  busExpenses: readonly Record<string, unknown>[];
}

/**
 * The budget lines of the chosen scenario as the budget page counts them (the default scenario
 * also holds the lines without one); with none chosen, those of the scenario the budget opens
 * on. Without scenarios, the lines without one.
 */
export function scenarioLines(
  all: CardLines,
  chosen: string | null,
  scenarios: readonly ScenarioRef[],
): CardLines {
  const id = chosen ?? openingScenarioId(scenarios);
  const pick = (rows: readonly Record<string, unknown>[]) =>
    rowsOfScenario(rows, id, scenarios);
  return {
    salaries: pick(all.salaries),
    accommodations: pick(all.accommodations),
    budgetLineItems: pick(all.budgetLineItems),
    busExpenses: pick(all.busExpenses),
  };
}

/**
 * The scenario chooser's entries, each scenario once by its own name (the default one, named
 * "Default Budget" when it is made, first); a tour without scenarios has the one entry
 * "Default Budget" for its lines without one.
 */
export function scenarioChoices(
  scenarios: readonly (ScenarioRef & { name?: unknown })[],
): { value: string; label: string }[] {
  if (scenarios.length === 0) return [{ value: "", label: "Default Budget" }];
  return [...scenarios]
    .sort((a, b) => Number(!!b.is_default) - Number(!!a.is_default))
    .map((s) => ({
      value: s.id,
      label: text(s.name) || "Default Budget",
    }));
}

export interface CardFigures {
  budgetCost: number;
  netIncome: number;
  projected: number;
  incomeTotal: number;
  spent: number;
  live: number;
}

/** Σ `total_cost` over the four kinds of chosen lines. */
export function budgetCost(lines: CardLines): number {
  return sumBy(
    [
      ...lines.salaries,
      ...lines.accommodations,
      ...lines.budgetLineItems,
      ...lines.busExpenses,
    ],
    (l) => l.total_cost,
  );
}

/** Net income of an income record: `net_income_gbp`, else `amount_gbp`, else `amount`. */
export function incomeNet(i: Record<string, unknown>): unknown {
  for (const k of ["net_income_gbp", "amount_gbp", "amount"]) {
    if (i[k] !== null && i[k] !== undefined) return i[k];
  }
  return 0;
}

/** Profit less management commission (only on a positive profit). */
export function projectedAfterCommission(
  profit: number,
  percent: unknown,
): { commission: number; projected: number } {
  const commission =
    profit > 0 ? fromPence(toPence((profit * num(percent)) / 100)) : 0;
  return {
    commission,
    projected: fromPence(toPence(profit) - toPence(commission)),
  };
}

/**
 * A Budgeting card's figures: without income records the net income is the tour's expected
 * income less its expected tax and then its expected commission.
 */
export function cardFigures(
  tour: TourRow,
  lines: CardLines,
  incomes: readonly Record<string, unknown>[],
  expenses: readonly Record<string, unknown>[],
): CardFigures {
  const cost = budgetCost(lines);
  let netIncome: number;
  if (incomes.length > 0) {
    netIncome = sumBy(incomes, (i) => i.net_income_gbp);
  } else {
    const expected = num(tour.expected_income_gbp);
    const tax = (expected * num(tour.expected_tax_rate)) / 100;
    const commission =
      ((expected - tax) * num(tour.expected_commission_rate)) / 100;
    netIncome = fromPence(toPence(expected - tax - commission));
  }
  const profit = fromPence(toPence(netIncome) - toPence(cost));
  const { projected } = projectedAfterCommission(
    profit,
    tour.management_commission_percent,
  );
  const incomeTotal = sumBy(incomes, incomeNet);
  const spent = sumBy(expenses, (e) => e.amount);
  return {
    budgetCost: cost,
    netIncome,
    projected,
    incomeTotal,
    spent,
    live: fromPence(toPence(incomeTotal) - toPence(spent)),
  };
}

/** Gross income, tax withheld and net income of a tour's income records, as tour detail shows them. */
export function incomeTotals(incomes: readonly Record<string, unknown>[]) {
  const sums = sumIncomes(incomes);
  return {
    gross: sums.grossIncome,
    tax: sums.taxWithheld,
    net: sumBy(incomes, incomeNet),
    netGbp: sumBy(incomes, (i) => i.net_income_gbp),
    received: sums.received,
  };
}

/** The statuses a user may give a tour, in the order the status selects list them. */
export const TOUR_STATUSES: [string, string][] = [
  ["offer", "Offer"],
  ["planning", "Planning"],
  ["active", "Active"],
  ["completed", "Completed"],
  ["archived", "Archived"],
];

/** A status as users read it: "Planning" for "planning"; an unknown one with a capital first. */
export function tourStatusLabel(status: unknown): string {
  const key = text(status).trim();
  const known = TOUR_STATUSES.find(([v]) => v === key.toLowerCase());
  return known ? known[1] : key.charAt(0).toUpperCase() + key.slice(1);
}

/**
 * The dot beside a tour on the Budgeting list's artist cards: offer orange, active yellow,
 * planning (also a tour without a status) cyan, any other green.
 */
export function statusDotClass(status: unknown): string {
  const key = text(status).trim().toLowerCase() || "planning";
  if (key === "offer") return "bg-orange-500";
  if (key === "active") return "bg-yellow-400";
  if (key === "planning") return "bg-cyan-500";
  return "bg-green-500";
}

/** "Projected Profit £1,600.00" / "Live Loss £12.00": the label and the absolute amount. */
export function profitLabel(prefix: string, value: number): string {
  return `${prefix} ${value < 0 ? "Loss" : "Profit"} ${formatMoney(Math.abs(value))}`;
}

export function pounds(value: unknown): string {
  return formatMoney(value);
}

const MONTH_SHORT = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
});

/**
 * Tile dates: "<d MMM>" or "<d MMM> – <d MMM>", then the start year only when both fall in one
 * year or there is no end.
 */
export function tileDates(start: string | null, end: string | null): string {
  const s = localDay(start);
  if (!s) return "";
  const e = localDay(end);
  const first = MONTH_SHORT.format(s);
  if (!e) return `${first} ${s.getFullYear()}`;
  const span = `${first} – ${MONTH_SHORT.format(e)}`;
  return s.getFullYear() === e.getFullYear()
    ? `${span} ${s.getFullYear()}`
    : span;
}

/** Whole days from now until the end of the given date (0 when it is today). */
export function daysRemaining(
  end: unknown,
  now: Date = new Date(),
): number | null {
  const e = localDay(end);
  if (!e) return null;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((e.getTime() - today.getTime()) / DAY_MS);
}
