// The tour map page: reads the tour, its dates and its travel, and hands them to the map.
import { useQuery } from "@tanstack/react-query";
import { Link } from "react-router";
import { createPageUrl, getTourIdFromUrl } from "../../kit";
import { TourMapView } from "../../maps/TourMapView";
import { api } from "../../sync";

const NO_ROWS: Record<string, unknown>[] = [];

export default function TourMap() {
  const tourId = getTourIdFromUrl() ?? "";
  const records = useQuery({
    queryKey: ["tourMap", tourId],
    queryFn: async () => {
      const [tours, dates, travel] = await Promise.all([
        api.entities.Tour.filter({ id: tourId }),
        api.entities.QuelvarTourDate.filter(
          { tour_id: tourId },
          undefined,
          1000,
        ),
        api.entities.QuelvarTravelInfo.filter(
          { tour_id: tourId },
          undefined,
          1000,
        ),
      ]);
      return { tour: tours[0] ?? null, dates, travel };
    },
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });

  if (!tourId)
    return (
      <div className="p-6">
        <p>No tour selected.</p>
        <Link className="underline" to={createPageUrl("Tours")}>
          Back to tours
        </Link>
      </div>
    );
  return (
    <TourMapView
      tourName={String(records.data?.tour?.name ?? "")}
      dates={records.data?.dates ?? NO_ROWS}
      travel={records.data?.travel ?? NO_ROWS}
      loading={records.isLoading}
    />
  );
}
