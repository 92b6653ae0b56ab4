import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Riders() {
  return <PagePlaceholder name="Riders" />;
}
