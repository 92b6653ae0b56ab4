import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourUsers() {
  return <PagePlaceholder name="TourUsers" />;
}
