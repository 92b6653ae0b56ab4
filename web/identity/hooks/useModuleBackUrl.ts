import { useQuery } from "@tanstack/react-query";
import { createPageUrl } from "../../kit";
import { ALL_MODULES } from "../accessRules";
import { auth } from "../auth";
import { checkModulesAccess } from "../moduleAccess";

/** The "back" target of a module page: the artist's tours when only one module is open to the user. */
export function useModuleBackUrl({
  tour,
}: {
  tour: { id?: string; artist_name?: string | null } | null | undefined;
}) {
  const tourId = tour?.id ?? null;
  const artistName = tour?.artist_name ?? null;
  const dashboard = tourId
    ? `${createPageUrl("TourDashboard")}?id=${tourId}&stay=true`
    : null;
  const { data: user } = useQuery({
    queryKey: ["authMeForBack"],
    queryFn: () => auth.me().catch(() => null),
    staleTime: 600_000,
    gcTime: 1_800_000,
    networkMode: "offlineFirst",
  });
  const { data: allowedCount } = useQuery({
    queryKey: ["moduleAccessCountForBack", user?.id, artistName, tourId],
    queryFn: async () => {
      const verdicts = await checkModulesAccess(
        user!.id,
        artistName,
        tourId,
        ALL_MODULES,
      );
      return Object.values(verdicts).filter((v) => v.allowed === true).length;
    },
    enabled: !!(user?.id && tourId && artistName),
    staleTime: 300_000,
    gcTime: 1_800_000,
    networkMode: "offlineFirst",
  });
  if (!tourId) return null;
  if (allowedCount === 1 && artistName)
    return `${createPageUrl("ArtistTours")}?artist=${encodeURIComponent(artistName)}`;
  return dashboard;
}
