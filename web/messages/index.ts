/** Messages, push registration and the widget bridge: the only import point for other features. */
import { onSignOut } from "../identity";
import { unregisterCurrentDeviceToken } from "./push";

// A signed-out device stops receiving the user's pushes: its token goes before the session.
onSignOut(unregisterCurrentDeviceToken);

export {
  initPushNotifications,
  getForegroundToastsEnabled,
  setForegroundToastsEnabled,
  sendTestPushToSelf,
  openFromPushData,
  SharedAppGroup,
} from "./push";
