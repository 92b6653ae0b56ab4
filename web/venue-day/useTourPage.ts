import { useEffect, useState } from "react";
import {
  useQuery,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { getUrlParams } from "../kit";
import { auth } from "../identity";
import { createLogger } from "../data/logger";
import { clearTableCacheForVenue, useReadAgainAfterSync } from "../sync";
import {
  resolveTourPermission,
  selectableUsers,
  tourArtistId,
  type TourPermission,
  type VenueUser,
} from "./access";
import type { TourDate } from "./data";
import { pickDefaultDate } from "./tourDates";
import type { Row } from "./vocabulary";

const log = createLogger("QuelvarTour");

/**
 * A link that names the date's record (a push or another page that just wrote to it) asks for
 * the date's local copy to be dropped and its lists read again from the backend.
 */
async function refreshDateFromBackend(
  qc: QueryClient,
  tourId: string,
  dateId: string,
) {
  let entities = [
    "QuelvarScheduleItem",
    "QuelvarNote",
    "QuelvarContact",
    "QuelvarVenueDetail",
    "GuestListEntry",
    "QuelvarTask",
  ];
  try {
    await clearTableCacheForVenue(tourId, dateId);
  } catch (e) {
    log.warn("Cache clear failed:", e);
    entities = entities.slice(0, 5);
  }
  for (const entity of entities)
    void qc.invalidateQueries({
      queryKey: ["quelvarDay", entity, tourId, dateId],
    });
  if (entities.length > 5)
    void qc.invalidateQueries({
      queryKey: ["quelvarTourList", "QuelvarAccommodation", tourId],
    });
}

/** The signed-in user, and what they may do on the tour: permission, people to pick, artist. */
export function useTourAccess(tourId: string, tour: Row | null | undefined) {
  const user = useQuery({
    queryKey: ["quelvarMe"],
    queryFn: async () => (await auth.me()) as VenueUser,
    networkMode: "offlineFirst",
  });
  const access = useQuery({
    queryKey: ["quelvarAccess", tourId, user.data?.id],
    enabled: !!tour && !!user.data,
    networkMode: "offlineFirst",
    queryFn: async () => {
      const t = tour!;
      const [permission, users, artistId] = await Promise.all([
        resolveTourPermission(t, user.data!),
        selectableUsers(t).catch(() => []),
        tourArtistId(t).catch(() => null),
      ]);
      return { permission: permission as TourPermission, users, artistId };
    },
  });
  return { user, access };
}

/**
 * The selected date: the URL's date once, else today, else the next date, else the last. Other
 * parts of the program announcing new data have every list of the page read again.
 */
export function useSelectedDate(tourId: string, dates: TourDate[]) {
  const qc = useQueryClient();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [handledQuery, setHandledQuery] = useState<string | null>(null);

  useEffect(() => {
    if (dates.length === 0) return;
    const query = window.location.hash.split("?")[1] ?? window.location.search;
    const wanted = getUrlParams().get("date");
    const fromUrl = wanted ? dates.find((d) => d.date === wanted) : undefined;
    if (fromUrl && handledQuery !== query) {
      setHandledQuery(query);
      setSelectedId(fromUrl.id);
      if (getUrlParams().get("venueId"))
        void refreshDateFromBackend(qc, tourId, fromUrl.id);
      return;
    }
    if (!selectedId || !dates.some((d) => d.id === selectedId))
      setSelectedId(pickDefaultDate(dates)?.id ?? null);
  }, [dates, selectedId, handledQuery, qc, tourId]);

  useReadAgainAfterSync();

  return [selectedId, setSelectedId] as const;
}
