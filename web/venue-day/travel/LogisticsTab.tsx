import type { DayContext } from "../dayContext";
import { Hotels } from "./Hotels";
import { TravelInfo } from "./TravelInfo";
import { VenueDetails } from "./VenueDetails";

/** The "Hotels & Travel" tab of the tour page: the date's travel legs, then its hotels. */
export default function LogisticsTab({ ctx }: { ctx: DayContext }) {
  return (
    <div className="space-y-4">
      <TravelInfo ctx={ctx} />
      <Hotels ctx={ctx} />
    </div>
  );
}

/** The "Venue" tab of the tour page. */
export function VenueTab({ ctx }: { ctx: DayContext }) {
  return <VenueDetails ctx={ctx} />;
}
