import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function AdminMessages() {
  return <PagePlaceholder name="AdminMessages" />;
}
