import { PagePlaceholder } from "../../app/kit";

export default function Quelvar() {
  return <PagePlaceholder name="Quelvar" />;
}
