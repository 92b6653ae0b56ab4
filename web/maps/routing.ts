// The tour routing map's calculation: each row placed (stored coordinates, else looked up and
// written back), each consecutive pair routed by road, and the totals for fuel and tolls.
import { GEOCODER_URL, ROUTING_URL } from "./settings";
import { isPlaceholder } from "./travelModes";

type Row = Record<string, unknown>;

export const KM_TO_MILES = 0.621371;
export const MILES_PER_GALLON = 24;
export const LITRES_PER_GALLON = 4.54609;
export const TOLL_PER_MILE = 0.15;

export interface RouteLeg {
  from: string;
  to: string;
  miles: number;
  geometry: [number, number][];
}

export interface RouteResult {
  legs: RouteLeg[];
  totalMiles: number;
  litres: number;
  estimatedTollCost: number;
  venues: (Row & { latitude: number; longitude: number })[];
}

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const finite = (v: unknown): v is number =>
  typeof v === "number" && Number.isFinite(v);

/** By date, then the row's order. */
export const routeOrder = (rows: Row[]) =>
  [...rows].sort(
    (a, b) =>
      String(a.date ?? "").localeCompare(String(b.date ?? "")) ||
      Number(a.order ?? 0) - Number(b.order ?? 0),
  );

/** A row's search text: its address, else its real name, city and country. */
export function routeQuery(row: Row): string {
  const address = text(row.address);
  if (address) return address;
  return [row.name, row.city, row.country]
    .filter((p) => !isPlaceholder(p))
    .map(text)
    .join(", ");
}

export const fuelAndTolls = (totalMiles: number) => ({
  litres: (totalMiles / MILES_PER_GALLON) * LITRES_PER_GALLON,
  estimatedTollCost: totalMiles * TOLL_PER_MILE,
});

async function getJson(url: string): Promise<unknown> {
  const res = await fetch(url, { headers: { Accept: "application/json" } });
  if (!res.ok) throw new Error(`${url.split("?")[0]} answered ${res.status}`);
  return res.json();
}

/** The first hit of the place search, or null; a failed request throws. */
export async function searchPlace(
  query: string,
): Promise<{ lat: number; lng: number } | null> {
  if (isPlaceholder(query)) return null;
  const list = (await getJson(
    `${GEOCODER_URL}/search?format=json&q=${encodeURIComponent(query)}&limit=1`,
  )) as Array<{ lat?: string; lon?: string }>;
  const hit = Array.isArray(list) ? list[0] : undefined;
  const lat = Number(hit?.lat);
  const lng = Number(hit?.lon);
  return hit && Number.isFinite(lat) && Number.isFinite(lng)
    ? { lat, lng }
    : null;
}

/** The road distance (metres) and line between two points, or null without a route. */
export async function roadRoute(
  a: { latitude: number; longitude: number },
  b: { latitude: number; longitude: number },
): Promise<{ metres: number; geometry: [number, number][] } | null> {
  const found = (await getJson(
    `${ROUTING_URL}/route/v1/driving/${a.longitude},${a.latitude};${b.longitude},${b.latitude}?overview=full&geometries=geojson`,
  )) as {
    routes?: { distance?: number; geometry?: { coordinates?: number[][] } }[];
  };
  const route = found?.routes?.[0];
  if (!route || !finite(route.distance)) return null;
  return {
    metres: route.distance,
    geometry: (route.geometry?.coordinates ?? []).map(
      ([lng, lat]) => [lat, lng] as [number, number],
    ),
  };
}

/**
 * Places every row (looking up and storing through `save` the ones without coordinates), then
 * routes each consecutive pair that both have coordinates. Any failed request throws.
 */
export async function calculateRoute(
  rows: Row[],
  save: (
    id: string,
    at: { latitude: number; longitude: number },
  ) => Promise<unknown>,
): Promise<RouteResult> {
  const placed = await Promise.all(
    routeOrder(rows).map(async (row) => {
      if (finite(row.latitude) && finite(row.longitude)) return row;
      const query = routeQuery(row);
      const hit = query ? await searchPlace(query) : null;
      if (!hit) return row;
      const at = { latitude: hit.lat, longitude: hit.lng };
      await save(String(row.id), at);
      return { ...row, ...at };
    }),
  );
  const legs: RouteLeg[] = [];
  for (let i = 1; i < placed.length; i += 1) {
    const a = placed[i - 1];
    const b = placed[i];
    if (!finite(a.latitude) || !finite(a.longitude)) continue;
    if (!finite(b.latitude) || !finite(b.longitude)) continue;
    const route = await roadRoute(
      { latitude: a.latitude, longitude: a.longitude },
      { latitude: b.latitude, longitude: b.longitude },
    );
    if (!route) continue;
    legs.push({
      from: text(a.city),
      to: text(b.city),
      miles: (route.metres / 1000) * KM_TO_MILES,
      geometry: route.geometry,
    });
  }
  const totalMiles = legs.reduce((sum, l) => sum + l.miles, 0);
  return {
    legs,
    totalMiles,
    ...fuelAndTolls(totalMiles),
    venues: placed.filter(
      (r): r is Row & { latitude: number; longitude: number } =>
        finite(r.latitude) && finite(r.longitude),
    ),
  };
}
