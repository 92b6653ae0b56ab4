import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function PublicVenueDetail() {
  return <PagePlaceholder name="PublicVenueDetail" />;
}
