import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function ResetPassword() {
  return <PagePlaceholder name="ResetPassword" />;
}
