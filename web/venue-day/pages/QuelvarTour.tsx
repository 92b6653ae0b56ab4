import { PagePlaceholder } from "../../app/kit";

export default function QuelvarTour() {
  return <PagePlaceholder name="QuelvarTour" />;
}
