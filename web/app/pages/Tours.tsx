import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Tours() {
  return <PagePlaceholder name="Tours" />;
}
