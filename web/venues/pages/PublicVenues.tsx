import { PagePlaceholder } from "../../app/kit";

export default function PublicVenues() {
  return <PagePlaceholder name="PublicVenues" />;
}
