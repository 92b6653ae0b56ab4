/** How much longer than on an idle 8-core machine the tests may wait for anything. */
export const timeScale: number;
/** `ms` (the limit on an idle 8-core machine) scaled to this machine. */
export function within(ms: number): number;
