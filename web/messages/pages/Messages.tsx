import { PagePlaceholder } from "../../app/kit";

export default function Messages() {
  return <PagePlaceholder name="Messages" />;
}
