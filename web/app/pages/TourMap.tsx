import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourMap() {
  return <PagePlaceholder name="TourMap" />;
}
