import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function PublicVenues() {
  return <PagePlaceholder name="PublicVenues" />;
}
