import { PagePlaceholder } from "../../app/kit";

export default function TourMap() {
  return <PagePlaceholder name="TourMap" />;
}
