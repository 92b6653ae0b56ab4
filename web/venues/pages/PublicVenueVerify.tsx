import { PagePlaceholder } from "../../app/kit";

export default function PublicVenueVerify() {
  return <PagePlaceholder name="PublicVenueVerify" />;
}
