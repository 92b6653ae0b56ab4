import { PagePlaceholder } from "../../app/kit";

export default function MerchShow() {
  return <PagePlaceholder name="MerchShow" />;
}
