import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Landing() {
  return <PagePlaceholder name="Landing" />;
}
