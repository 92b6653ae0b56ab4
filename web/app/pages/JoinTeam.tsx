import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function JoinTeam() {
  return <PagePlaceholder name="JoinTeam" />;
}
