import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function MerchShow() {
  return <PagePlaceholder name="MerchShow" />;
}
