import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function QuelvarToday() {
  return <PagePlaceholder name="QuelvarToday" />;
}
