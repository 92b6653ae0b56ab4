import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function ArtistTours() {
  return <PagePlaceholder name="ArtistTours" />;
}
