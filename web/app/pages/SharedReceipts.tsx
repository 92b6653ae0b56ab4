import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function SharedReceipts() {
  return <PagePlaceholder name="SharedReceipts" />;
}
