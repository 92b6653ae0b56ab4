import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function OnTheRoad() {
  return <PagePlaceholder name="OnTheRoad" />;
}
