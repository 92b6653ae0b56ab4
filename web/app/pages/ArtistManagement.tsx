import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function ArtistManagement() {
  return <PagePlaceholder name="ArtistManagement" />;
}
