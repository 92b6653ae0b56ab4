/** The venue-day module: the only import point for other features. */
export { normalisePhoneForMessaging } from "./phone";
export {
  SCHEDULE_ITEM_TYPES,
  DAY_TYPES,
  getItemTypeConfig,
  getDayTypeConfig,
  getDayTypeLabel,
  resolveDayTypes,
} from "./vocabulary";
export { crossZoneMinutes, zoneAbbreviation, resolveZone } from "./timeZones";
