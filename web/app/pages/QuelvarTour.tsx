import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function QuelvarTour() {
  return <PagePlaceholder name="QuelvarTour" />;
}
