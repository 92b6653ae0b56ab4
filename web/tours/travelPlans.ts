import { embedUnicodeFont, formatDate, needsUnicodeFont } from "../kit";

/** One trip of the touring party; times are local "YYYY-MM-DDTHH:mm" texts. */
export interface TravelPlan {
  id: string;
  tour_id?: string | null;
  crew_name?: string | null;
  travel_method?: string | null;
  provider?: string | null;
  departs_from?: string | null;
  departs_at?: string | null;
  arrives_to?: string | null;
  arrives_at?: string | null;
  booking_ref?: string | null;
  carrier_number?: string | null;
  notes?: string | null;
}

export const TRAVEL_METHODS = [
  ["flight", "Flight"],
  ["train", "Train"],
  ["boat", "Boat"],
  ["other", "Other"],
] as const;

export interface TravelFilter {
  crew: string;
  method: string;
  day: string;
}

export const NO_FILTER: TravelFilter = { crew: "", method: "", day: "" };

const text = (v: unknown) => (typeof v === "string" ? v : "");

/** The date part of a local date-time text. */
export const dayOf = (p: TravelPlan) => text(p.departs_at).slice(0, 10);

/** "HH:mm" of a local date-time text, read as written (never shifted by a time zone). */
export const timeOf = (at: string | null | undefined) => text(at).slice(11, 16);

export function travellers(plans: TravelPlan[]): string[] {
  return [...new Set(plans.map((p) => text(p.crew_name)).filter(Boolean))].sort(
    (a, b) => a.localeCompare(b),
  );
}

export function filterPlans(
  plans: TravelPlan[],
  f: TravelFilter,
): TravelPlan[] {
  return plans.filter(
    (p) =>
      (!f.crew || p.crew_name === f.crew) &&
      (!f.method || (p.travel_method || "flight") === f.method) &&
      (!f.day || text(p.departs_at).startsWith(f.day)),
  );
}

export interface DayGroup {
  day: string;
  plans: TravelPlan[];
}

/** Groups by departure day, days in date order and plans within a day by departure time. */
export function groupByDay(plans: TravelPlan[]): DayGroup[] {
  const groups = new Map<string, TravelPlan[]>();
  const sorted = [...plans].sort((a, b) =>
    text(a.departs_at).localeCompare(text(b.departs_at)),
  );
  for (const p of sorted) {
    const day = dayOf(p);
    const list = groups.get(day);
    if (list) list.push(p);
    else groups.set(day, [p]);
  }
  return [...groups].map(([day, list]) => ({ day, plans: list }));
}

export function summarise(plans: TravelPlan[]) {
  const days = plans
    .map(dayOf)
    .filter(Boolean)
    .sort((a, b) => a.localeCompare(b));
  const count = (m: string) =>
    plans.filter((p) => (p.travel_method || "flight") === m).length;
  return {
    flights: count("flight"),
    trains: count("train"),
    travellers: new Set(plans.map((p) => text(p.crew_name)).filter(Boolean))
      .size,
    dates: days.length
      ? `${formatDate(days[0], "MMM d")} - ${formatDate(days[days.length - 1], "MMM d")}`
      : "No dates",
  };
}

export const dayHeading = (day: string) =>
  formatDate(day, "EEEE, MMMM d, yyyy", day);

/** "Provider • carrier" as the list and the PDF show it; the PDF adds the booking reference. */
export function providerLine(p: TravelPlan, withRef = false): string {
  let line = text(p.provider);
  if (p.carrier_number) line += ` • ${p.carrier_number}`;
  if (withRef && p.booking_ref) line += ` • Ref: ${p.booking_ref}`;
  return line;
}

export const route = (p: TravelPlan) =>
  `${text(p.departs_from)} → ${text(p.arrives_to)}`;

/** The travel plan document: A4 portrait, one grey band per day, one line block per plan. */
export async function buildTravelPlanPdf(
  tourName: string,
  plans: TravelPlan[],
) {
  const { jsPDF } = await import("jspdf");
  const doc = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  // Every route line holds an arrow, which the built-in font cannot print.
  const unicode = await embedUnicodeFont(
    doc,
    [tourName, ...plans.map((p) => `${route(p)} ${JSON.stringify(p)}`)].join(
      "\n",
    ),
  );
  const width = doc.internal.pageSize.getWidth();
  doc.setFontSize(22);
  doc.setTextColor(40);
  doc.text(tourName, 15, 20);
  doc.setFontSize(16);
  doc.setTextColor(100);
  doc.text("Travel Plan", 15, 30);
  let y = 45;
  const room = () => {
    if (y > 270) {
      doc.addPage();
      y = 20;
    }
  };
  for (const group of groupByDay(plans)) {
    room();
    doc.setFillColor(240, 240, 240);
    doc.rect(15, y - 6, width - 30, 10, "F");
    doc.setFont("helvetica", "bold");
    doc.setFontSize(12);
    doc.setTextColor(0);
    doc.text(dayHeading(group.day), 17, y);
    y += 10;
    for (const p of group.plans) {
      room();
      doc.setFontSize(10);
      doc.setTextColor(0);
      doc.setFont("helvetica", "normal");
      doc.text(timeOf(p.departs_at), 15, y);
      doc.text(text(p.travel_method || "flight").toUpperCase(), 30, y);
      doc.setFont("helvetica", "bold");
      doc.text(text(p.crew_name), 55, y);
      doc.setFont("helvetica", "normal");
      // Without the embedded font (a build without it) "->" keeps the line readable.
      doc.text(unicode ? route(p) : route(p).replace("→", "->"), 105, y);
      doc.setFontSize(9);
      doc.setTextColor(80);
      doc.text(providerLine(p, true), 55, y + 5);
      if (p.notes) {
        // The embedded font has no italic face: notes it must print stay upright.
        doc.setFont(
          "helvetica",
          unicode && needsUnicodeFont(text(p.notes)) ? "normal" : "italic",
        );
        doc.text(`Note: ${p.notes}`, 55, y + 9);
        doc.setFont("helvetica", "normal");
        y += 4;
      }
      y += 12;
    }
    y += 5;
  }
  return doc;
}
