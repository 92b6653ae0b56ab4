import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function PublicVenueVerify() {
  return <PagePlaceholder name="PublicVenueVerify" />;
}
