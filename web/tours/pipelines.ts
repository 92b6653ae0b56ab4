/**
 * The two tour-creation pipelines: what the create-tour dialog's payload becomes (a tour, its
 * days, its default budget scenario, its show income and its crew cost lines). Every write goes
 * through the `api` repositories, so it lands in the local store first and syncs from there.
 *
 * Invariants:
 *  1. An income is tied to its own deal when it is built, never found again by its description:
 *     two shows at one venue and city keep their own guaranteed/potential splits.
 *  2. Every budget line made here carries both `tour_id` and `scenario_id`.
 *  3. Day ranges and day counts are calendar-date arithmetic (see calendarDays.ts), exact across
 *     daylight-saving changes.
 *  4. Only a failure to create the tour itself (and, on the Budgeting list, its scenario, venues
 *     and incomes) reaches the caller; every later step logs its failure and the tour stays.
 *     On the Budgeting list a failure that reaches the caller leaves none of those behind.
 */
import { createLogger } from "../data/logger";
import { allOrNone } from "../kit";
import { api, canReachNetwork, type EntityRecord } from "../sync";
import { daysBetween, eachDate, isCalendarDate } from "./calendarDays";
import { computeVenueDeal, parseAmount, type VenueDeal } from "./venueDeal";

const logger = createLogger("CreateTour");

function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (
    e &&
    typeof e === "object" &&
    typeof (e as { message?: unknown }).message === "string"
  ) {
    return (e as { message: string }).message;
  }
  return String(e);
}

/** What the create-tour dialog hands to a pipeline. */
export interface Payload {
  name: string;
  artist_name?: string | null;
  start_date?: string | null;
  end_date?: string | null;
  status?: string | null;
  budget_currency?: string | null;
  /** Null when "No default". */
  home_country?: string | null;
  notes?: string | null;
  expected_income_gbp?: number | null;
  potential_income_gbp?: number | null;
  routing_image_url?: string | null;
  venues?: VenueDeal[] | null;
  /** `CrewMember` ids. */
  selectedCrew?: string[] | null;
}

/** The question asked before a second tour of the same name; resolves true to go on. */
export type ConfirmQuestion = (message: string) => Promise<boolean>;

export interface ArtistContext {
  artist: { id?: string | null; name: string };
  confirm: ConfirmQuestion;
}

/** One crew member's change read from the notes by the AI model. */
export interface CrewAdjustment {
  crew_name: string;
  show_days: number | null;
  travel_days: number | null;
  reason: string;
}

export interface NotesAnalysis {
  crew_adjustments: CrewAdjustment[];
  other_notes: string[];
}

/** The response schema handed to the model together with the prompt. */
export const NOTES_ANALYSIS_SCHEMA = {
  type: "object",
  properties: {
    crew_adjustments: {
      type: "array",
      items: {
        type: "object",
        properties: {
          crew_name: { type: "string" },
          show_days: { type: ["number", "null"] },
          travel_days: { type: ["number", "null"] },
          reason: { type: "string" },
        },
        required: ["crew_name", "show_days", "travel_days", "reason"],
      },
    },
    other_notes: { type: "array", items: { type: "string" } },
  },
  required: ["crew_adjustments", "other_notes"],
} as const;

/** The tour record's own fields: the payload without the dialog-only lists. */
function tourFields(payload: Payload): EntityRecord {
  const { venues: _venues, selectedCrew: _crew, ...rest } = payload;
  return { ...rest, status: payload.status || "planning" };
}

function deletedTour(t: EntityRecord): boolean {
  return (
    t.status === "deleted" ||
    (t.deleted_at !== null && t.deleted_at !== undefined && t.deleted_at !== "")
  );
}

function sameName(a: unknown, b: unknown): boolean {
  return (
    String(a ?? "")
      .trim()
      .toLowerCase() ===
    String(b ?? "")
      .trim()
      .toLowerCase()
  );
}

/** The `Income` record of one venue deal (amounts in GBP). */
export function venueDealToIncome(
  deal: VenueDeal,
  tourId: string,
): EntityRecord {
  const r = computeVenueDeal(deal, "GBP");
  return {
    tour_id: tourId,
    description: `${deal.venue_name ?? ""} - ${deal.city ?? ""}`,
    date: deal.date,
    amount: r.grossLocal,
    currency: r.currency,
    exchange_rate_to_gbp: r.exchangeRate,
    amount_gbp: r.grossBase,
    country: deal.country || "",
    location: deal.city || "",
    withholding_tax_rate: r.whtRate,
    withholding_tax_amount_gbp: r.whtBase,
    agent_commission_rate: r.agentCommissionRate,
    agent_commission_amount_gbp: r.agentCommissionBase,
    buyout_amount: parseAmount(deal.buyout_amount),
    buyout_amount_gbp: r.buyoutBase,
    buyout_commissioned: !!deal.buyout_commissioned,
    net_income_gbp: r.netBase,
    deal_notes: deal.notes || "",
  };
}

/**
 * The guaranteed/potential split of one deal, or null when both amounts are 0. c and w are the
 * commission and withholding fractions actually applied (0 when not subject).
 */
export function incomeSplit(deal: VenueDeal): EntityRecord | null {
  const r = computeVenueDeal(deal, "GBP");
  const guaranteed =
    deal.guaranteed_amount !== undefined &&
    deal.guaranteed_amount !== null &&
    deal.guaranteed_amount !== ""
      ? parseAmount(deal.guaranteed_amount)
      : parseAmount(deal.gross_fee);
  const potential = parseAmount(deal.potential_amount);
  if (guaranteed === 0 && potential === 0) return null;
  const rate = r.exchangeRate;
  const c = r.agentCommissionRate / 100;
  const w = r.whtRate / 100;
  const buyoutCommission = deal.buyout_commissioned ? r.buyoutBase * c : 0;
  return {
    guaranteed_amount: guaranteed,
    potential_amount: potential,
    guaranteed_amount_gbp: guaranteed * rate,
    potential_amount_gbp: potential * rate,
    guaranteed_net_gbp:
      guaranteed * rate * (1 - c - w) + r.buyoutBase - buyoutCommission,
    potential_net_gbp: potential * rate * (1 - c - w),
  };
}

/** Show and travel days of the crew lines for a list of deals. */
export function crewDayCounts(deals: readonly VenueDeal[]): {
  showDays: number;
  travelDays: number;
} {
  const showDays = deals.length;
  if (deals.length < 2) return { showDays, travelDays: 0 };
  const dates = deals
    .map((d) => d.date)
    .filter(isCalendarDate)
    .sort();
  if (dates.length < 2) return { showDays, travelDays: 0 };
  // Invariant 3: whole calendar days, first to last, counted inclusively.
  const span = daysBetween(dates[0]!, dates[dates.length - 1]!) + 1;
  return { showDays, travelDays: Math.max(0, span - showDays) };
}

/**
 * The days of a tour with venues: one per calendar date from the start (else the first venue's
 * date) to the end (else the last venue's date). A venue's date is a show day (the later venue
 * wins a shared date); every other date is a "TBC" travel day. Venues outside the range get none.
 */
export function buildTourDays(
  tourId: string,
  deals: readonly VenueDeal[],
  range: {
    start_date?: string | null;
    end_date?: string | null;
    home_country?: string | null;
  },
): EntityRecord[] {
  const dated = deals
    .map((d, i) => ({ d, i }))
    .filter((x) => isCalendarDate(x.d.date))
    .sort((a, b) =>
      a.d.date! < b.d.date! ? -1 : a.d.date! > b.d.date! ? 1 : a.i - b.i,
    )
    .map((x) => x.d);
  if (dated.length === 0) return [];
  const start = isCalendarDate(range.start_date)
    ? range.start_date
    : dated[0]!.date!;
  const end = isCalendarDate(range.end_date)
    ? range.end_date
    : dated[dated.length - 1]!.date!;
  const home = range.home_country || "";
  const byDate = new Map<string, VenueDeal>();
  for (const d of dated) byDate.set(d.date!, d);
  return eachDate(start, end).map((date) => {
    const v = byDate.get(date);
    return v
      ? {
          tour_id: tourId,
          date,
          name: v.venue_name ?? "",
          city: v.city ?? "",
          country: v.country || home,
          day_type: "show_day",
        }
      : {
          tour_id: tourId,
          date,
          name: "TBC",
          city: "TBC",
          country: home,
          day_type: "travel_day",
        };
  });
}

/** The first adjustment whose crew name contains the member's name or is contained in it. */
export function findAdjustment(
  adjustments: readonly CrewAdjustment[],
  crewName: string,
): CrewAdjustment | undefined {
  const name = crewName.trim().toLowerCase();
  if (!name) return undefined;
  return adjustments.find((a) => {
    const other = String(a?.crew_name ?? "")
      .trim()
      .toLowerCase();
    return other !== "" && (other.includes(name) || name.includes(other));
  });
}

/** The model's answer read defensively: anything malformed becomes "no adjustments". */
export function readNotesAnalysis(answer: unknown): NotesAnalysis {
  let value = answer;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return { crew_adjustments: [], other_notes: [] };
    }
  }
  const o = (value && typeof value === "object" ? value : {}) as Record<
    string,
    unknown
  >;
  const num = (x: unknown): number | null =>
    typeof x === "number" && Number.isFinite(x) && x >= 0 ? x : null;
  const adjustments = Array.isArray(o.crew_adjustments)
    ? o.crew_adjustments
    : [];
  return {
    crew_adjustments: adjustments
      .filter((a): a is Record<string, unknown> => !!a && typeof a === "object")
      .map((a) => ({
        crew_name: String(a.crew_name ?? ""),
        show_days: num(a.show_days),
        travel_days: num(a.travel_days),
        reason: typeof a.reason === "string" ? a.reason : "",
      })),
    other_notes: Array.isArray(o.other_notes) ? o.other_notes.map(String) : [],
  };
}

/** The prompt that asks the model to read the tour notes. */
export function notesPrompt(
  notes: string,
  crewNames: readonly string[],
  shows: number,
): string {
  return [
    "Analyse these tour notes for a touring music production.",
    `Notes: "${notes}"`,
    `Selected crew members: ${crewNames.join(", ")}`,
    `Number of shows: ${shows}`,
    "Return a JSON object with:",
    "- crew_adjustments: one entry per crew member the notes explicitly mention with a number of " +
      "days or show attendance: {crew_name, show_days (number or null), travel_days (number or " +
      "null), reason}",
    "- other_notes: any other budget-relevant notes, as a list of text.",
  ].join("\n");
}

interface CrewLineOptions {
  tourId: string;
  scenarioId: string;
  deals: readonly VenueDeal[];
  crew: readonly EntityRecord[];
  adjustments?: readonly CrewAdjustment[];
  /** Stop at the first failure (artist's page) or log it and go on with the next member. */
  stopOnFailure: boolean;
}

/** Salary, per-diem and airfare lines for each crew member (invariant 2). */
async function createCrewCostLines(o: CrewLineOptions): Promise<void> {
  const counts = crewDayCounts(o.deals);
  for (const member of o.crew) {
    try {
      const crewName = String(member.crew_name ?? "");
      const adjustment = o.adjustments
        ? findAdjustment(o.adjustments, crewName)
        : undefined;
      const showDays = adjustment?.show_days ?? counts.showDays;
      const travelDays = adjustment?.travel_days ?? counts.travelDays;
      const showRate = parseAmount(member.show_day_rate);
      const travelRate = parseAmount(member.travel_day_rate);
      const salary: EntityRecord = {
        tour_id: o.tourId,
        scenario_id: o.scenarioId,
        crew_name: crewName,
        role: member.role ?? "",
        show_day_rate: showRate,
        travel_day_rate: travelRate,
        number_of_show_days: showDays,
        number_of_travel_days: travelDays,
        total_cost: showRate * showDays + travelRate * travelDays,
      };
      if (adjustment?.reason) salary.notes = adjustment.reason;
      await api.entities.SalaryLineItem.create(salary);

      const perDiem = parseAmount(member.per_diem_rate);
      const days = showDays + travelDays;
      if (perDiem > 0 && days > 0) {
        await api.entities.BudgetLineItem.create({
          tour_id: o.tourId,
          scenario_id: o.scenarioId,
          category: "per_diems",
          description: `Per Diems - ${crewName}`,
          quantity: days,
          unit_cost: perDiem,
          total_cost: days * perDiem,
        });
      }
      await api.entities.BudgetLineItem.create({
        tour_id: o.tourId,
        scenario_id: o.scenarioId,
        category: "airfares_ground_transport",
        description: `Airfare - ${crewName}`,
        quantity: 1,
        unit_cost: 0,
        total_cost: 0,
      });
    } catch (e) {
      logger.error(
        `[CreateTour] Crew cost lines failed for ${String(member.crew_name)}:`,
        errorText(e),
      );
      if (o.stopOnFailure) return;
    }
  }
}

/** The selected crew members, in the order they were selected. */
async function selectedCrewMembers(
  ids: readonly string[] | null | undefined,
): Promise<EntityRecord[]> {
  if (!ids || ids.length === 0) return [];
  const all = await api.entities.CrewMember.list();
  const byId = new Map(all.map((m) => [String(m.id), m]));
  return ids.map((id) => byId.get(id)).filter((m): m is EntityRecord => !!m);
}

/**
 * The artist's tours for the same-name question. Online the backend answers, since the local
 * copy may not have pulled a tour made elsewhere yet; offline (or when the backend fails) the
 * local copy does. Older tours name their artist only by `artist_name`; newer ones also carry
 * `artist_id`, so both are asked.
 */
async function artistTours(
  artist: ArtistContext["artist"],
): Promise<EntityRecord[]> {
  if (canReachNetwork()) {
    try {
      const columns = "id, name, status, deleted_at";
      const byName = await api.remote.rows("tours", {
        columns,
        match: { artist_name: artist.name },
      });
      if (byName.error) throw byName.error;
      const byId = artist.id
        ? await api.remote.rows("tours", {
            columns,
            match: { artist_id: artist.id },
          })
        : { data: [], error: null };
      if (byId.error) throw byId.error;
      // Tours made here and not yet sent count too.
      const local = await localArtistTours(artist);
      return [
        ...(byName.data ?? []),
        ...(byId.data ?? []),
        ...local,
      ] as EntityRecord[];
    } catch (e) {
      logger.warn(
        "[CreateTour] Tour name check on the backend failed, using the local copy:",
        errorText(e),
      );
    }
  }
  return localArtistTours(artist);
}

async function localArtistTours(
  artist: ArtistContext["artist"],
): Promise<EntityRecord[]> {
  return [
    ...(await api.entities.Tour.filter({ artist_name: artist.name })),
    ...(artist.id
      ? await api.entities.Tour.filter({ artist_id: artist.id })
      : []),
  ];
}

/**
 * The pipeline of an artist's tours page. Returns the created tour, or undefined when the user
 * declined a second tour of the same name. Throws only when the tour itself cannot be created.
 */
export async function createTourForArtist(
  payload: Payload,
  { artist, confirm }: ArtistContext,
): Promise<EntityRecord | undefined> {
  const existing = await artistTours(artist);
  if (existing.some((t) => !deletedTour(t) && sameName(t.name, payload.name))) {
    const goOn = await confirm(
      `A tour called "${payload.name}" already exists for ${artist.name}. ` +
        "Do you want to create another tour with the same name?",
    );
    if (!goOn) return undefined;
  }

  const tour = await api.entities.Tour.create({
    ...tourFields(payload),
    artist_name: artist.name,
    artist_id: artist.id ?? null,
  });
  const tourId = String(tour.id);
  const deals = payload.venues ?? [];

  let scenarioId: string | null = null;
  try {
    const scenarios = await api.entities.BudgetScenario.filter({
      tour_id: tourId,
    });
    if (scenarios.length === 0) {
      const s = await api.entities.BudgetScenario.create({
        tour_id: tourId,
        name: "Default Budget",
        is_default: true,
      });
      scenarioId = String(s.id);
    } else {
      scenarioId = String(scenarios[0]!.id);
    }
  } catch (e) {
    logger.error("[CreateTour] Default budget scenario failed:", errorText(e));
  }

  if (deals.length > 0) {
    // Invariant 1: each income is built from its own deal, split included, and written in one
    // bulk call; nothing is looked up again by description afterwards.
    try {
      const incomes = deals.map((deal) => {
        const income: EntityRecord = venueDealToIncome(deal, tourId);
        if (scenarioId) income.scenario_id = scenarioId;
        const split = incomeSplit(deal);
        return split ? { ...income, ...split } : income;
      });
      await api.entities.Income.bulkCreate(incomes);
    } catch (e) {
      logger.error("[CreateTour] Income records failed:", errorText(e));
    }

    try {
      const days = buildTourDays(tourId, deals, {
        start_date: payload.start_date,
        end_date: payload.end_date,
        home_country: payload.home_country,
      });
      if (days.length > 0) await api.entities.QuelvarTourDate.bulkCreate(days);
    } catch (e) {
      logger.error("[CreateTour] Tour days failed:", errorText(e));
    }
  }

  try {
    const crew = await selectedCrewMembers(payload.selectedCrew);
    if (crew.length > 0) {
      const scenarios = await api.entities.BudgetScenario.filter({
        tour_id: tourId,
      });
      if (scenarios.length === 0)
        throw new Error("The tour has no budget scenario");
      await createCrewCostLines({
        tourId,
        scenarioId: String(scenarios[0]!.id),
        deals,
        crew,
        stopOnFailure: true,
      });
    }
  } catch (e) {
    logger.error("[CreateTour] Crew cost lines failed:", errorText(e));
  }
  return tour;
}

/** Whether an artist of exactly this name exists here or, when reachable, on the backend. */
async function artistExists(name: string): Promise<boolean> {
  const local = await api.entities.Artist.filter({ name });
  if (local.length > 0) return true;
  if (!canReachNetwork()) return false;
  try {
    const { data, error } = await api.remote.rows("artists", {
      columns: "id",
      match: { name },
      limit: 1,
    });
    if (error) throw error;
    return (data ?? []).length > 0;
  } catch (e) {
    logger.warn(
      "[CreateTour] Artist lookup on the backend failed:",
      errorText(e),
    );
    return false;
  }
}

async function analyseNotes(
  notes: string,
  crew: readonly EntityRecord[],
  shows: number,
): Promise<CrewAdjustment[]> {
  try {
    const answer = await api.integrations.Core.InvokeLLM({
      prompt: notesPrompt(
        notes,
        crew.map((m) => String(m.crew_name ?? "")),
        shows,
      ),
      response_json_schema: NOTES_ANALYSIS_SCHEMA,
    });
    const analysis = readNotesAnalysis(answer);
    logger.log(
      `[CreateTour] AI notes analysis: ${analysis.crew_adjustments.length} crew adjustments`,
    );
    return analysis.crew_adjustments;
  } catch (e) {
    logger.warn(
      "[CreateTour] AI notes analysis failed, going on without adjustments:",
      errorText(e),
    );
    return [];
  }
}

/** The `Income` of a deal on the Budgeting list: described by the venue name alone. */
export function budgetingIncome(
  deal: VenueDeal,
  tourId: string,
  scenarioId: string,
): EntityRecord {
  return {
    ...venueDealToIncome({ ...deal, currency: deal.currency || "GBP" }, tourId),
    scenario_id: scenarioId,
    description: deal.venue_name ?? "",
  };
}

type TourEntity = "Tour" | "BudgetScenario" | "Venue" | "Income";

/**
 * The pipeline of the Budgeting tours list; the artist is named in the payload. Throws when the
 * tour, its scenario, a venue or an income cannot be created.
 */
export async function createTourFromBudgetingList(
  payload: Payload,
): Promise<EntityRecord> {
  const artistName = String(payload.artist_name ?? "").trim();
  if (artistName && !(await artistExists(artistName))) {
    // The backend only accepts an artist its creator owns; without the owner the artist (and
    // with it the tour, which names it) would be refused at sync time.
    const { data } = await api.session.current();
    const email = data.session?.user?.email?.trim().toLowerCase();
    await api.entities.Artist.create(
      email ? { name: artistName, owner_email: email } : { name: artistName },
    );
  }

  const deals = payload.venues ?? [];
  const crew = await selectedCrewMembers(payload.selectedCrew).catch(
    (e: unknown) => {
      logger.error(
        "[CreateTour] Crew members could not be read:",
        errorText(e),
      );
      return [] as EntityRecord[];
    },
  );
  const notes = String(payload.notes ?? "").trim();
  const adjustments = notes
    ? await analyseNotes(notes, crew, deals.length)
    : [];

  // The tour, its scenario, venues and incomes stand together: when one of them fails, every
  // one made so far is taken back, so the dialog's next press makes one tour, not a second.
  const { tour, scenarioId } = await allOrNone(
    async (step) => {
      const create = (entity: TourEntity, row: EntityRecord) => {
        const id = crypto.randomUUID();
        return step(
          () => api.entities[entity].create({ ...row, id }),
          () => api.entities[entity].delete(id),
        );
      };
      const tour = await create("Tour", tourFields(payload));
      const tour_id = String(tour.id);
      const scenario = await create("BudgetScenario", {
        tour_id,
        name: "Default",
        is_default: true,
      });
      const scenarioId = String(scenario.id);
      for (const [i, deal] of deals.entries()) {
        await create("Venue", {
          tour_id,
          name: deal.venue_name ?? "",
          city: deal.city ?? "",
          country: deal.country ?? "",
          date: deal.date,
          order: i,
        });
        await create("Income", budgetingIncome(deal, tour_id, scenarioId));
      }
      return { tour, scenarioId };
    },
    (e) => logger.error("[CreateTour] A half-made tour was not taken back:", e),
  );
  const tourId = String(tour.id);

  await createCrewCostLines({
    tourId,
    scenarioId,
    deals,
    crew,
    adjustments,
    stopOnFailure: false,
  });
  return tour;
}
