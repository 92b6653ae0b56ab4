/**
 * Re-arms the reminders stored on this device at page start. The tasks feature registers
 * its implementation here; until then there is nothing to re-arm.
 */
let implementation: (() => Promise<unknown> | unknown) | null = null;

export function setRearmReminders(fn: () => Promise<unknown> | unknown): void {
  implementation = fn;
}

export async function rearmReminders(): Promise<void> {
  await implementation?.();
}
