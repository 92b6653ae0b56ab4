import { PagePlaceholder } from "../../app/kit";

export default function AdminVenues() {
  return <PagePlaceholder name="AdminVenues" />;
}
