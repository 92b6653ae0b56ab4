import type { TourPermission, VenueUser } from "./access";
import type { TourDate } from "./data";
import type { Row } from "./vocabulary";

/** What every tab of the tour page receives about the selected date and its viewer. */
export interface DayContext {
  tour: Row;
  tourId: string;
  venueId: string;
  date: TourDate;
  dates: TourDate[];
  user: VenueUser;
  users: Row[];
  permission: TourPermission;
  /** The date's resolved IANA zone, when one was found. */
  zone: string | null;
}
