/**
 * The tour dashboard's rules: its module tiles, which of them a user sees, where a tile leads,
 * and what a new date range does to the tour's days.
 */
import { eachDate, isCalendarDate } from "./calendarDays";

export interface DashboardModule {
  key: string;
  title: string;
  description: string;
  page: string;
  gradient: string;
}

export const DASHBOARD_MODULES: readonly DashboardModule[] = [
  {
    key: "budgeting",
    title: "Budgeting",
    description: "Tour budgets, scenarios, and financial tracking",
    page: "TourBudget",
    gradient: "linear-gradient(135deg, #6366F1 0%, #818CF8 100%)",
  },
  {
    key: "advance",
    title: "Advance",
    description: "Send advance forms and manage responses",
    page: "Advance",
    gradient: "linear-gradient(135deg, #8B5CF6 0%, #A78BFA 100%)",
  },
  {
    key: "riders",
    title: "Riders",
    description: "Technical riders and stage plots",
    page: "RiderDetail",
    gradient: "linear-gradient(135deg, #DB2777 0%, #F472B6 100%)",
  },
  {
    key: "on_the_road",
    title: "On The Road",
    description: "Cash flow, receipts, and live expenses",
    page: "OnTheRoadDashboard",
    gradient: "linear-gradient(135deg, #059669 0%, #34D399 100%)",
  },
  {
    key: "merch",
    title: "Merch",
    description: "Stock, sales uploads, concessions and seller fees",
    page: "MerchDashboard",
    gradient: "linear-gradient(135deg, #A16207 0%, #FACC15 100%)",
  },
  {
    key: "quelvar",
    title: "Quelvar",
    description: "Production schedules and day sheets",
    page: "QuelvarTour",
    gradient: "linear-gradient(135deg, #EA580C 0%, #FB923C 100%)",
  },
];

export const MODULE_KEYS = DASHBOARD_MODULES.map((m) => m.key);

/** The query a tile adds to its page's path. */
export function moduleQuery(
  key: string,
  tourId: string,
  artistName: string,
): string {
  const id = encodeURIComponent(tourId);
  if (key === "riders")
    return `?artistName=${encodeURIComponent(artistName)}&tourId=${id}`;
  if (key === "quelvar") return `?id=${id}`;
  return `?tourId=${id}`;
}

/**
 * The tiles shown: those whose answer is allowed; Merch only when the artist has the module on.
 * Unanswered modules stay hidden.
 */
export function visibleModules(
  access: Record<string, { allowed?: boolean } | undefined>,
  merchEnabled: boolean,
): DashboardModule[] {
  return DASHBOARD_MODULES.filter(
    (m) =>
      access[m.key]?.allowed === true && (m.key !== "merch" || merchEnabled),
  );
}

export interface RangePlan {
  /** Calendar dates of the new range without a day yet. */
  create: string[];
  /** Ids of days outside the new range. */
  outside: string[];
}

/** What a new date range means for the tour's days. */
export function planDateRange(
  start: string,
  end: string,
  days: readonly Record<string, unknown>[],
): RangePlan {
  if (!isCalendarDate(start) || !isCalendarDate(end) || end < start)
    return { create: [], outside: [] };
  const have = new Set(days.map((d) => String(d.date ?? "").slice(0, 10)));
  return {
    create: eachDate(start, end).filter((d) => !have.has(d)),
    outside: days
      .filter((d) => {
        const date = String(d.date ?? "").slice(0, 10);
        return date !== "" && (date < start || date > end);
      })
      .map((d) => String(d.id)),
  };
}
