import { PagePlaceholder } from "../../app/kit";

export default function SharedReceipts() {
  return <PagePlaceholder name="SharedReceipts" />;
}
