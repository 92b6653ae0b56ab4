import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Index() {
  return <PagePlaceholder name="Index" />;
}
