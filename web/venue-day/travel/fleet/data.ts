// The fleet's reads as the tour page caches them, and the re-read after a change of the fleet
// or of its routes.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { repo } from "../../data";

const FRESH_MS = 60_000;

// Each key names its entity, so a background read that changes the local copy re-reads it.
export const fleetKey = (tourId: string) => [
  "quelvarFleet",
  "TourFleet",
  tourId,
];
export function useFleet(tourId: string) {
  return useQuery({
    queryKey: fleetKey(tourId),
    queryFn: () => repo("TourFleet").filter({ tour_id: tourId }),
    enabled: !!tourId,
    staleTime: FRESH_MS,
    networkMode: "offlineFirst",
  });
}

/** The artist's library vehicles. */
export function useArtistVehicles(artistId: string | null) {
  return useQuery({
    queryKey: ["quelvarArtistVehicles", "ArtistVehicle", artistId],
    queryFn: () => repo("ArtistVehicle").filter({ artist_id: artistId }),
    enabled: !!artistId,
    staleTime: FRESH_MS,
    networkMode: "offlineFirst",
  });
}

export const legVehiclesKey = (legId: string) => [
  "quelvarLegVehicles",
  "TravelLegVehicle",
  legId,
];
export function useLegVehicles(legId: string | null) {
  return useQuery({
    queryKey: legVehiclesKey(legId ?? ""),
    queryFn: () => repo("TravelLegVehicle").filter({ travel_info_id: legId }),
    enabled: !!legId,
    networkMode: "offlineFirst",
  });
}

/** Re-reads the fleet, every leg's vehicles (the routes), the legs and the schedules. */
export function useRereadFleet(tourId: string) {
  const qc = useQueryClient();
  return () =>
    Promise.all(
      [
        fleetKey(tourId),
        ["quelvarLegVehicles"],
        ["quelvarDay", "QuelvarTravelInfo"],
        ["quelvarDay", "QuelvarScheduleItem"],
      ].map((queryKey) => qc.invalidateQueries({ queryKey })),
    );
}
