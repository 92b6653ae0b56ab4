import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function Messages() {
  return <PagePlaceholder name="Messages" />;
}
