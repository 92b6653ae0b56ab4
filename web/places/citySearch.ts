// City suggestions for a tour date's place, from the world-cities data.
import { normaliseCityName, type CityRecord } from "./timeZones";

export interface CitySuggestion {
  name: string;
  iso2: string;
  country: string;
}

const MAX_SUGGESTIONS = 8;

/**
 * Cities whose name starts with the typed text (both without diacritics, lower-cased and
 * trimmed; at least two characters): one per name and country code, exact matches first,
 * then by population, at most eight.
 */
export function searchCities(
  cities: readonly CityRecord[],
  typed: string,
): CitySuggestion[] {
  const q = normaliseCityName(typed);
  if (q.length < 2) return [];
  const seen = new Set<string>();
  const hits: Array<CityRecord & { exact: boolean }> = [];
  for (const c of cities) {
    const name = normaliseCityName(c.city);
    if (!name.startsWith(q)) continue;
    const key = `${name}|${c.iso2}`;
    if (seen.has(key)) continue;
    seen.add(key);
    hits.push({ ...c, exact: name === q });
  }
  hits.sort(
    (a, b) => Number(b.exact) - Number(a.exact) || (b.pop ?? 0) - (a.pop ?? 0),
  );
  return hits.slice(0, MAX_SUGGESTIONS).map((c) => ({
    name: c.city,
    iso2: c.iso2 ?? "",
    country: c.country ?? "",
  }));
}
