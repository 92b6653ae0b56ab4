// Reading an e-ticket or itinerary for the travel-leg editor: the question put to the model,
// the answer's shape, and the schedule items its legs become.
import { durationFromTitle } from "../../places";
import { knownZone } from "./legs";

export const TRAVEL_DOCUMENT_ACCEPT = ".pdf,.jpg,.jpeg,.png,.eml";

export const TRAVEL_DOCUMENT_PROMPT = `Analyze this travel document (e-ticket / itinerary) and extract a list of every flight or transport leg.

For each leg give:
- title: the mode and the route, e.g. "Flight: LGW → DOH" or "Train: London → Paris"
- start_time: the departure time as 24-hour "HH:MM" in the departure time zone
- end_time: the arrival time as 24-hour "HH:MM" in the arrival time zone
- item_type: "travel"
- estimated_duration_minutes: only a duration the document states for this leg; never subtract the departure from the arrival; null otherwise
- departure_timezone and arrival_timezone: time zone abbreviations (e.g. GMT, BST, CET, AST) valid on the date of travel
- description: terminal, gate, baggage allowance, seat and e-ticket numbers for this leg

A multi-leg journey gives one entry per leg. Put information that applies to the whole document (passenger names, booking reference, fare conditions) in remaining_details.`;

export const TRAVEL_DOCUMENT_SCHEMA = {
  type: "object",
  properties: {
    schedule_items: {
      type: "array",
      items: {
        type: "object",
        properties: {
          title: { type: "string" },
          start_time: { type: "string" },
          end_time: { type: "string" },
          description: { type: "string" },
          item_type: { type: "string" },
          estimated_duration_minutes: { type: ["integer", "null"] },
          departure_timezone: { type: ["string", "null"] },
          arrival_timezone: { type: ["string", "null"] },
        },
      },
    },
    remaining_details: { type: "string" },
  },
};

type Rec = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");

/**
 * The schedule items of an analysed travel document (without tour and date). A stated positive
 * duration is kept; otherwise travel items, and every item when the editor is on a flight, take
 * the duration across the two airports the title names. Zones outside the offered list are
 * dropped rather than stored unreadable.
 */
export function travelScheduleItems(answer: Rec, editorType: string): Rec[] {
  const legs = Array.isArray(answer.schedule_items)
    ? answer.schedule_items.filter(
        (x): x is Rec => !!x && typeof x === "object",
      )
    : [];
  return legs.map((leg) => {
    const title = str(leg.title);
    const start = str(leg.start_time) || null;
    const end = str(leg.end_time) || null;
    const itemType = str(leg.item_type) || "travel";
    const stated = Number(leg.estimated_duration_minutes);
    const duration =
      typeof leg.estimated_duration_minutes === "number" && stated > 0
        ? Math.round(stated)
        : itemType === "travel" || editorType === "flight"
          ? durationFromTitle(title, start, end, 0)
          : null;
    return {
      title,
      start_time: start,
      end_time: end,
      description: str(leg.description),
      item_type: itemType,
      estimated_duration_minutes: duration,
      departure_timezone: knownZone(leg.departure_timezone),
      arrival_timezone: knownZone(leg.arrival_timezone),
    };
  });
}
