import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function OAuthCallback() {
  return <PagePlaceholder name="OAuthCallback" />;
}
