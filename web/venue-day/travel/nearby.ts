// What is around tonight's venue: the nearby-place vocabulary, grouping and formatting, the
// direction links of a place, and the weather of the show from the Open-Meteo services (base
// addresses are build-time settings), with the last answer kept for when the network is gone.
import type { Row } from "../vocabulary";

const env = import.meta.env as Record<string, string | undefined>;

export const WEATHER_GEOCODING_URL =
  env.VITE_WEATHER_GEOCODING_URL || "https://geocoding-api.open-meteo.com";
export const WEATHER_FORECAST_URL =
  env.VITE_WEATHER_FORECAST_URL || "https://api.open-meteo.com";
export const WEATHER_ARCHIVE_URL =
  env.VITE_WEATHER_ARCHIVE_URL || "https://archive-api.open-meteo.com";

export const NEARBY_CATEGORIES = [
  { key: "food", label: "Food" },
  { key: "coffee", label: "Coffee" },
  { key: "grocery", label: "Grocery" },
  { key: "pharmacy", label: "Pharmacy" },
  { key: "parking", label: "Parking" },
  { key: "atm", label: "ATM" },
  { key: "hospital", label: "Hospital" },
  { key: "music_shop", label: "Music shop" },
  { key: "laundry", label: "Launderette" },
  { key: "train_station", label: "Train station" },
] as const;
export type NearbyCategory = (typeof NEARBY_CATEGORIES)[number]["key"];

export interface NearbyPlace {
  id: string;
  name: string;
  address?: string | null;
  category: string;
  notes?: string | null;
  source: string;
  /** The account that added a user place. */
  added_by?: string | null;
  distance_m?: number | null;
  rating?: number | null;
  lat?: number | null;
  lng?: number | null;
}

/** A list whose last refresh is older than this is stale. */
export const NEARBY_STALE_MS = 14 * 24 * 3600 * 1000;

export const isStale = (fetchedAt: unknown, now = Date.now()) => {
  const at = Date.parse(String(fetchedAt ?? ""));
  return Number.isFinite(at) && now - at > NEARBY_STALE_MS;
};

export const placesOf = (venue: Row | null | undefined): NearbyPlace[] =>
  Array.isArray(venue?.nearby_places)
    ? (venue.nearby_places as NearbyPlace[]).filter(
        (p) => p && typeof p === "object" && typeof p.name === "string",
      )
    : [];

const byUserThenDistance = (a: NearbyPlace, b: NearbyPlace) => {
  const au = a.source === "user" ? 0 : 1;
  const bu = b.source === "user" ? 0 : 1;
  if (au !== bu) return au - bu;
  const ad = typeof a.distance_m === "number" ? a.distance_m : null;
  const bd = typeof b.distance_m === "number" ? b.distance_m : null;
  if (ad === null || bd === null)
    return ad === null ? (bd === null ? 0 : 1) : -1;
  return ad - bd;
};

/** Places per known category, user places first, then nearest; unknown categories dropped. */
export function groupPlaces(
  places: NearbyPlace[],
): Record<NearbyCategory, NearbyPlace[]> {
  const groups = Object.fromEntries(
    NEARBY_CATEGORIES.map((c) => [c.key, [] as NearbyPlace[]]),
  ) as Record<NearbyCategory, NearbyPlace[]>;
  for (const p of places)
    if (p.category in groups) groups[p.category as NearbyCategory].push(p);
  for (const list of Object.values(groups)) list.sort(byUserThenDistance);
  return groups;
}

export const formatDistance = (m: number) =>
  m < 1000 ? `${Math.round(m)}m` : `${(m / 1000).toFixed(1)}km`;

const hasPoint = (lat: unknown, lng: unknown) =>
  typeof lat === "number" && typeof lng === "number";

/** Google Maps, Apple Maps and Waze directions to a place, from the venue when it has a point. */
export function directionLinks(place: NearbyPlace, venue: Row | null) {
  const point = hasPoint(place.lat, place.lng)
    ? `${place.lat},${place.lng}`
    : null;
  const named = encodeURIComponent(
    `${place.name} ${place.address ?? ""}`.trim(),
  );
  const google = new URLSearchParams({
    api: "1",
    destination: point ?? `${place.name} ${place.address ?? ""}`.trim(),
  });
  if (place.source === "google" && place.id)
    google.set("destination_place_id", place.id);
  if (venue && hasPoint(venue.latitude, venue.longitude))
    google.set("origin", `${venue.latitude},${venue.longitude}`);
  return {
    google: `https://www.google.com/maps/dir/?${google.toString()}`,
    apple: point
      ? `https://maps.apple.com/?daddr=${point}&q=${encodeURIComponent(place.name)}&dirflg=d`
      : `https://maps.apple.com/?q=${named}`,
    waze: point
      ? `https://waze.com/ul?ll=${point}&navigate=yes`
      : `https://waze.com/ul?q=${named}`,
  };
}

// ─── Weather ───────────────────────────────────────────────────────────────────────────────

export function wmoLabel(code: number | null | undefined): string {
  if (code === null || code === undefined) return "Unknown";
  if (code === 0) return "Clear";
  if (code >= 1 && code <= 3) return "Partly cloudy";
  if (code === 45 || code === 48) return "Fog";
  if (code >= 51 && code <= 57) return "Drizzle";
  if (code >= 61 && code <= 67) return "Rain";
  if (code >= 71 && code <= 77) return "Snow";
  if (code >= 80 && code <= 82) return "Showers";
  if (code >= 85 && code <= 86) return "Snow showers";
  if (code >= 95) return "Thunderstorm";
  return "Unknown";
}

export const tbcText = (v: unknown) =>
  !String(v ?? "").trim() || String(v).trim().toLowerCase() === "tbc";

const isoDay = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

/** The day before the show and the show day; the archive for a past show, else the forecast. */
export function weatherRange(date: string, today = new Date()) {
  const [y, m, d] = date.split("-").map(Number);
  const before = new Date(y, m - 1, d - 1);
  return {
    start: isoDay(before),
    end: date,
    archive: date < isoDay(today),
  };
}

interface GeoResult {
  latitude: number;
  longitude: number;
  name?: string;
  country_code?: string;
}

export function pickPlace(results: GeoResult[], country: string) {
  const c = country.trim().toLowerCase();
  return (
    (c && results.find((r) => r.country_code?.toLowerCase() === c)) ||
    results[0]
  );
}

export interface WeatherDay {
  date: string;
  code: number | null;
  max: number | null;
  min: number | null;
  precipitation: number | null;
  wind: number | null;
  sunrise: string | null;
  sunset: string | null;
}
export interface Weather {
  place: string;
  country: string;
  days: WeatherDay[];
  /** When the answer was fetched (ISO), for the notice shown when it is served from memory. */
  fetchedAt: string;
}

export class WeatherError extends Error {}

const DAILY =
  "weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max,wind_speed_10m_max,sunrise,sunset";

const at = (list: unknown, i: number) =>
  Array.isArray(list) && list[i] !== undefined ? list[i] : null;

/** The weather of the show's two days; failures throw with the text to show. */
export async function fetchWeather(
  city: string,
  country: string,
  date: string,
  fetcher: typeof fetch = fetch,
  today = new Date(),
): Promise<Weather> {
  const geo = await fetcher(
    `${WEATHER_GEOCODING_URL}/v1/search?${new URLSearchParams({ name: city, count: "5" })}`,
  );
  if (!geo.ok) throw new WeatherError("Location lookup failed");
  const found = ((await geo.json()) as { results?: GeoResult[] }).results ?? [];
  if (!found.length)
    throw new WeatherError(`Couldn't find "${city}" on the map.`);
  const place = pickPlace(found, country);
  const range = weatherRange(date, today);
  const base = range.archive ? WEATHER_ARCHIVE_URL : WEATHER_FORECAST_URL;
  const query = new URLSearchParams({
    latitude: String(place.latitude),
    longitude: String(place.longitude),
    daily: DAILY,
    timezone: "auto",
    start_date: range.start,
    end_date: range.end,
    temperature_unit: "celsius",
    wind_speed_unit: "kmh",
  });
  const r = await fetcher(
    `${base}/${range.archive ? "v1/archive" : "v1/forecast"}?${query}`,
  );
  if (!r.ok) throw new WeatherError("Weather fetch failed");
  const daily = ((await r.json()) as { daily?: Record<string, unknown[]> })
    .daily;
  if (!daily || !Array.isArray(daily.time) || !daily.time.length)
    throw new WeatherError(
      "No forecast available yet — this date may be too far ahead.",
    );
  return {
    place: place.name || city,
    country: place.country_code || country,
    fetchedAt: new Date().toISOString(),
    days: daily.time.map((t, i) => ({
      date: String(t),
      code: at(daily.weather_code, i) as number | null,
      max: at(daily.temperature_2m_max, i) as number | null,
      min: at(daily.temperature_2m_min, i) as number | null,
      precipitation: at(daily.precipitation_probability_max, i) as
        number | null,
      wind: at(daily.wind_speed_10m_max, i) as number | null,
      sunrise: at(daily.sunrise, i) as string | null,
      sunset: at(daily.sunset, i) as string | null,
    })),
  };
}

/** "HH:MM" of an ISO local time such as "2026-06-01T05:12", or "—". */
export const clock = (iso: string | null) =>
  iso && /T\d\d:\d\d/.test(iso) ? iso.split("T")[1].slice(0, 5) : "—";

const WEATHER_KEY = "quelvar_weather";

const weatherKey = (city: string, country: string, date: string) =>
  `${city.trim().toLowerCase()}|${country.trim().toLowerCase()}|${date}`;

/** The last weather fetched for this city and date, kept for use without a network. */
export function rememberedWeather(
  city: string,
  country: string,
  date: string,
): Weather | null {
  try {
    const all = JSON.parse(localStorage.getItem(WEATHER_KEY) ?? "{}") as Record<
      string,
      Weather
    >;
    return all[weatherKey(city, country, date)] ?? null;
  } catch {
    return null;
  }
}

/** Keeps the answer; only the 20 most recent stay. */
export function rememberWeather(
  city: string,
  country: string,
  date: string,
  weather: Weather,
) {
  try {
    const all = JSON.parse(localStorage.getItem(WEATHER_KEY) ?? "{}") as Record<
      string,
      Weather
    >;
    all[weatherKey(city, country, date)] = weather;
    const kept = Object.entries(all)
      .sort((a, b) => b[1].fetchedAt.localeCompare(a[1].fetchedAt))
      .slice(0, 20);
    localStorage.setItem(WEATHER_KEY, JSON.stringify(Object.fromEntries(kept)));
  } catch {
    /* storage full or unavailable: the weather is only a convenience */
  }
}
