import { PagePlaceholder } from "../../app/kit";

export default function TourBin() {
  return <PagePlaceholder name="TourBin" />;
}
