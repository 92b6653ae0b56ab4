import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Invites() {
  return <PagePlaceholder name="Invites" />;
}
