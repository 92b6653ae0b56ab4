/** Messages, push registration and the widget bridge: the only import point for other features. */
export {
  initPushNotifications,
  unregisterCurrentDeviceToken,
  getForegroundToastsEnabled,
  setForegroundToastsEnabled,
  sendTestPushToSelf,
  openFromPushData,
  SharedAppGroup,
} from "./push";
