import { PagePlaceholder } from "../../app/kit";

export default function AdvanceForm() {
  return <PagePlaceholder name="AdvanceForm" />;
}
