import { PagePlaceholder } from "../../app/kit";

export default function Riders() {
  return <PagePlaceholder name="Riders" />;
}
