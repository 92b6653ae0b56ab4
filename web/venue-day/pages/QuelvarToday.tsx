import { PagePlaceholder } from "../../app/kit";

export default function QuelvarToday() {
  return <PagePlaceholder name="QuelvarToday" />;
}
