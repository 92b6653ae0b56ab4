import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function MyAccessRequests() {
  return <PagePlaceholder name="MyAccessRequests" />;
}
