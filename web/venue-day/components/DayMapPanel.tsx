// The day map of the tour page, fed with the selected date's venue details, hotel stays,
// travel legs and the legs' routed vehicles.
import { useMemo, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { visibleByUser } from "../access";
import { repo, useDayList } from "../data";
import type { DayContext } from "../dayContext";
import { useTourStays } from "../travel/data";
import { sortLegs } from "../travel/legs";
import { staysForDate } from "../travel/stays";
import { DayMap } from "../../maps/DayMap";

const VEHICLES_REFRESH_MS = 30_000;

export default function DayMapPanel({
  ctx,
  weather,
}: {
  ctx: DayContext;
  weather?: ReactNode;
}) {
  const { tourId, venueId, user, permission } = ctx;
  const details = useDayList("QuelvarVenueDetail", tourId, venueId);
  const legRows = useDayList("QuelvarTravelInfo", tourId, venueId, {
    live: true,
  });
  const stayRows = useTourStays(tourId);
  const legs = useMemo(
    () =>
      sortLegs(
        (legRows.data ?? []).filter((l) =>
          visibleByUser(l, user.id, permission),
        ),
      ),
    [legRows.data, user.id, permission],
  );
  const stays = useMemo(
    () =>
      staysForDate(stayRows.data ?? [], venueId, ctx.date.date).map(
        (s) => s.stay,
      ),
    [stayRows.data, venueId, ctx.date.date],
  );
  const legIds = legs.map((l) => String(l.id));
  const vehicles = useQuery({
    queryKey: ["dayMapVehicles", ...legIds],
    queryFn: async () =>
      (
        await Promise.all(
          legIds.map((id) =>
            repo("TravelLegVehicle").filter({ travel_info_id: id }),
          ),
        )
      ).flat(),
    enabled: legIds.length > 0,
    networkMode: "offlineFirst",
    staleTime: VEHICLES_REFRESH_MS,
    refetchInterval: VEHICLES_REFRESH_MS,
    refetchOnWindowFocus: false,
  });
  const details_ = useMemo(() => details.data ?? [], [details.data]);
  const vehicleRows = useMemo(
    () => (legIds.length ? (vehicles.data ?? []) : []),
    [legIds.length, vehicles.data],
  );
  return (
    <DayMap
      date={ctx.date.raw}
      venueDetails={details_}
      stays={stays}
      legs={legs}
      vehicles={vehicleRows}
      weather={weather}
    />
  );
}
