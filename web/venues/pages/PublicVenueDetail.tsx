import { PagePlaceholder } from "../../app/kit";

export default function PublicVenueDetail() {
  return <PagePlaceholder name="PublicVenueDetail" />;
}
