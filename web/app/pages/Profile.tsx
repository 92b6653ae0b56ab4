import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Profile() {
  return <PagePlaceholder name="Profile" />;
}
