/**
 * Re-arms the reminders stored on this device at page start. Tasks keep no reminders on the
 * device yet, so there is nothing to re-arm.
 */
export async function rearmReminders(): Promise<void> {}
