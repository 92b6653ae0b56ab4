import { createLogger } from "../data/logger";

/** The logger of the backend client, entity layer and sync. */
export const logger = createLogger("Sync");

/** Text of any thrown value or backend error object. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object") {
    const o = e as Record<string, unknown>;
    if (typeof o.message === "string" && o.message) return o.message;
    if (typeof o.code === "string" && o.code) return o.code;
  }
  return e === undefined || e === null ? "Unknown error" : String(e);
}
