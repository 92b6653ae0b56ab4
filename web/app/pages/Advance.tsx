import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Advance() {
  return <PagePlaceholder name="Advance" />;
}
