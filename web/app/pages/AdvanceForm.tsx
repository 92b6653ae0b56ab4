import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function AdvanceForm() {
  return <PagePlaceholder name="AdvanceForm" />;
}
