import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Quelvar() {
  return <PagePlaceholder name="Quelvar" />;
}
