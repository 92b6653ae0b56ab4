/** Home, artists and tours: the only import point for other features and the shell. */
export {
  rearmReminders,
  scheduleReminder,
  cancelReminder,
  getReminder,
  type ReminderRequest,
  type ReminderResult,
} from "./reminders";
export { TimezoneClock } from "./components/TimezoneClock";
export {
  VEHICLE_TYPES,
  vehicleKind,
  vehicleLabel,
  vehicleSummary,
  type VehicleKind,
} from "./artists/vehicles";
