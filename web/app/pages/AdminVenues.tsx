import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function AdminVenues() {
  return <PagePlaceholder name="AdminVenues" />;
}
