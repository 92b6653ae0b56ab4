import { PagePlaceholder } from "../../app/kit";

export default function AdminMessages() {
  return <PagePlaceholder name="AdminMessages" />;
}
