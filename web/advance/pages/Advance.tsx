import { PagePlaceholder } from "../../app/kit";

export default function Advance() {
  return <PagePlaceholder name="Advance" />;
}
