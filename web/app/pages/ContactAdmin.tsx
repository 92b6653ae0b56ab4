import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function ContactAdmin() {
  return <PagePlaceholder name="ContactAdmin" />;
}
