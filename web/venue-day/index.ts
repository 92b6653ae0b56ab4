/** The venue-day module: the only import point for other features. */
export { normalisePhoneForMessaging } from "./phone";
export { SCHEDULE_ITEM_TYPES, getItemTypeConfig } from "./vocabulary";
