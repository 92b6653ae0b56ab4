import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function UserManagement() {
  return <PagePlaceholder name="UserManagement" />;
}
