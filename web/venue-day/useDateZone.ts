// The local time zone of a tour date: from its city and country, else its first hotel's, else
// the arrival zone of its last travel leg.
import { useEffect, useMemo, useState } from "react";
import {
  useDayList,
  useTourList,
  otherCoveredDate,
  type TourDate,
} from "./data";
import {
  loadCities,
  resolveZone,
  zoneAbbreviation,
  zoneFromAbbreviation,
  type CityData,
} from "../places";
import type { Row } from "./vocabulary";

/** The stays of a date: anchored at it, or covering it, unless the date is excluded. */
export function hotelsOfDate(stays: Row[], date: TourDate): Row[] {
  return stays.filter((s) => {
    if (String(s.excluded_dates ?? "").includes(date.date)) return false;
    if (s.venue_id === date.id) return true;
    return !!otherCoveredDate(s, "", [date]);
  });
}

export function useDateZone(tourId: string, date: TourDate | null) {
  const [cities, setCities] = useState<CityData | null>(null);
  useEffect(() => {
    void loadCities()
      .then(setCities)
      .catch(() => setCities(null));
  }, []);
  const stays = useTourList("QuelvarAccommodation", tourId);
  const travel = useDayList("QuelvarTravelInfo", tourId, date?.id ?? null, {
    limit: 50,
  });
  return useMemo(() => {
    if (!date) return { abbr: null, iana: null };
    const hotel = hotelsOfDate(stays.data ?? [], date)[0];
    const iana = resolveZone(cities, {
      venueCity: date.raw.city as string,
      venueCountry: date.raw.country as string,
      accCity: hotel?.city as string,
      accCountry: hotel?.country as string,
    });
    const at = new Date(`${date.date}T12:00:00Z`);
    const abbr = iana ? zoneAbbreviation(iana, at) : null;
    if (abbr) return { abbr, iana };
    const last = [...(travel.data ?? [])]
      .sort((a, b) =>
        String(a.departure_time ?? "").localeCompare(
          String(b.departure_time ?? ""),
        ),
      )
      .pop();
    const arrival = last?.arrival_timezone as string | undefined;
    if (arrival)
      return { abbr: arrival, iana: zoneFromAbbreviation(arrival, at) };
    return { abbr: null, iana: null };
  }, [date, cities, stays.data, travel.data]);
}
