// What the day map shows for one date: the places (venue, hotels), the travel legs between
// addresses, and the vehicles' computed road routes; pure, so it can be checked without a map.
import { decodeFlexiblePolyline } from "./flexiblePolyline";
import { isPlaceholder, ROUTE_COLOURS, type LatLng } from "./travelModes";

type Row = Record<string, unknown>;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const named = (v: unknown) => (isPlaceholder(v) ? "" : text(v));
const joinParts = (...parts: unknown[]) =>
  parts.map(named).filter(Boolean).join(", ");

export interface MapPlace {
  kind: "venue" | "hotel";
  address: string;
  label: string;
}

export interface MapLeg {
  id: string;
  mode: string;
  from: string;
  to: string;
  fromLabel: string;
  toLabel: string;
}

export interface MapRoute {
  legId: string;
  color: string;
  points: LatLng[];
}

/** The venue (first venue detail's address, else the date's place) and each hotel stay. */
export function dayPlaces(date: Row, details: Row[], stays: Row[]): MapPlace[] {
  const places: MapPlace[] = [];
  const detail = details[0];
  const venueAddress =
    text(detail?.address) || joinParts(date.name, date.city, date.country);
  if (venueAddress)
    places.push({
      kind: "venue",
      address: venueAddress,
      label: named(date.name) || named(date.city) || "Venue",
    });
  for (const stay of stays) {
    const address =
      text(stay.address) ||
      joinParts(stay.property_name, stay.city, stay.country);
    if (address)
      places.push({
        kind: "hotel",
        address,
        label: text(stay.property_name) || "Hotel",
      });
  }
  return places;
}

/** Legs (already in day order) with both ends named. */
export function dayLegs(legs: Row[]): MapLeg[] {
  return legs.flatMap((leg) => {
    const from = text(leg.origin_address) || text(leg.origin_name);
    const to = text(leg.destination_address) || text(leg.destination_name);
    if (!from || !to) return [];
    return [
      {
        id: String(leg.id),
        mode: text(leg.travel_type) || "other",
        from,
        to,
        fromLabel:
          text(leg.origin_name) || text(leg.origin_address) || "Origin",
        toLabel:
          text(leg.destination_name) ||
          text(leg.destination_address) ||
          "Destination",
      },
    ];
  });
}

/** Each vehicle with a usable route (two points or more), coloured in turn. */
export function dayRoutes(vehicles: Row[]): MapRoute[] {
  const routes: MapRoute[] = [];
  for (const v of vehicles) {
    let decoded: [number, number][] = [];
    try {
      decoded = decodeFlexiblePolyline(v.route_polyline);
    } catch {
      // A damaged route is left off the map; the leg is drawn in its own style instead.
    }
    if (decoded.length < 2) continue;
    routes.push({
      legId: String(v.travel_info_id),
      color: ROUTE_COLOURS[routes.length % ROUTE_COLOURS.length],
      points: decoded.map(([lat, lng]) => ({ lat, lng })),
    });
  }
  return routes;
}

export const addressKey = (a: string) => a.trim().toLowerCase();
