import { PagePlaceholder } from "../../app/kit";

export default function OnTheRoad() {
  return <PagePlaceholder name="OnTheRoad" />;
}
