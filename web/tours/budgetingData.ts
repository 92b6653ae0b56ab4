/**
 * Reads of the Budgeting tours list and tour detail, all local-first through the `api`
 * repositories. A failed read counts as empty, so one missing table never hides the rest.
 */
import { createLogger } from "../data/logger";
import {
  isSuperAdmin,
  isSuperAdminOrDeveloper,
  type CurrentUser,
} from "../identity";
import { api, type EntityRecord } from "../sync/index";
import type { BudgetData } from "./components/BudgetTourCard";
import { normName, type TourRow, type Viewer } from "./tourLists";

const logger = createLogger("Tours");

type Repo = {
  list(): Promise<EntityRecord[]>;
  filter(c: Record<string, unknown>): Promise<EntityRecord[]>;
};
const repo = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name]!;

export const listOf = (name: string) =>
  repo(name)
    .list()
    .catch(() => [] as EntityRecord[]);
export const filterOf = (name: string, criteria: Record<string, unknown>) =>
  repo(name)
    .filter(criteria)
    .catch(() => [] as EntityRecord[]);

export interface BudgetingSnapshot {
  tours: TourRow[];
  artists: EntityRecord[];
  links: EntityRecord[];
  viewer: Viewer;
  data: BudgetData;
}

/** The viewer of a Budgeting page: privileged, role, own permission rows and tour memberships. */
export async function readViewer(me: CurrentUser): Promise<Viewer> {
  const email = normName(me.email);
  const privileged = isSuperAdminOrDeveloper(me) || isSuperAdmin(email);
  let permittedArtists: string[] = [];
  if (!privileged && me.role !== "admin") {
    try {
      const rows = await repo("ArtistUserPermission").filter({
        user_email: me.email ?? "",
      });
      permittedArtists = rows.map((r) => String(r.artist_name ?? ""));
    } catch (e) {
      logger.warn("[Tours] Permission rows could not be read:", e);
    }
  }
  const members = await filterOf("TourMember", { user_id: me.id });
  return {
    email,
    role: typeof me.role === "string" ? me.role : null,
    privileged,
    permittedArtists,
    memberTours: members.map((m) => String(m.tour_id ?? "")),
  };
}

export async function readBudgetData(): Promise<BudgetData> {
  const [
    scenarios,
    incomes,
    expenses,
    salaries,
    accommodations,
    budgetLineItems,
    busExpenses,
  ] = await Promise.all(
    [
      "BudgetScenario",
      "Income",
      "Expense",
      "SalaryLineItem",
      "AccommodationLineItem",
      "BudgetLineItem",
      "BusExpenseLineItem",
    ].map(listOf),
  );
  return {
    scenarios: scenarios!,
    incomes: incomes!,
    expenses: expenses!,
    salaries: salaries!,
    accommodations: accommodations!,
    budgetLineItems: budgetLineItems!,
    busExpenses: busExpenses!,
  };
}

export async function readBudgeting(
  me: CurrentUser,
): Promise<BudgetingSnapshot> {
  const [tours, artists, links, viewer, data] = await Promise.all([
    listOf("Tour") as Promise<TourRow[]>,
    listOf("Artist"),
    listOf("TourModuleLink"),
    readViewer(me),
    readBudgetData(),
  ]);
  return { tours, artists, links, viewer, data };
}
