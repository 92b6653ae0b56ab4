import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourBin() {
  return <PagePlaceholder name="TourBin" />;
}
