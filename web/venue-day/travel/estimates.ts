// The automatic estimates of the leg editor, each asked of a server function first and of the
// language model as a fallback. Every failure is logged and answers null: the form keeps what
// it had.
import { api, edgeFunctions } from "../../sync";
import { createLogger } from "../../data/logger";
import { guessZoneFromAddress, knownZone } from "./legs";

const log = createLogger("QuelvarTravel");

type Llm = (a: Record<string, unknown>) => Promise<unknown>;
const invokeLLM = (a: Record<string, unknown>) =>
  (api.integrations.Core.InvokeLLM as unknown as Llm)(a);

/** Driving minutes between two addresses, or null. */
export async function estimateDrive(
  origin: string,
  destination: string,
): Promise<number | null> {
  try {
    const r = await edgeFunctions.getDirections({ origin, destination });
    const minutes = (r.data as { duration_minutes?: unknown } | null)
      ?.duration_minutes;
    if (!r.error && typeof minutes === "number") return minutes;
    log.warn("Directions failed, asking the model:", r.error?.message);
  } catch (e) {
    log.warn("Directions failed, asking the model:", e);
  }
  try {
    const answer = (await invokeLLM({
      prompt: `Calculate estimated driving time between:\nOrigin: ${origin}\n\nDestination: ${destination}\n\nReturn only the estimated duration in minutes as a number.`,
      add_context_from_internet: true,
      response_json_schema: {
        type: "object",
        properties: { duration_minutes: { type: "number" } },
      },
    })) as { duration_minutes?: unknown } | null;
    const minutes = Number(answer?.duration_minutes);
    return Number.isFinite(minutes) && minutes > 0 ? Math.round(minutes) : null;
  } catch (e) {
    log.warn("Driving estimate failed:", e);
    return null;
  }
}

/** The zone abbreviation of an address: the place table first, then the model; or null. */
export async function guessTimeZone(address: string): Promise<string | null> {
  if (!address.trim()) return null;
  const known = guessZoneFromAddress(address);
  if (known) return known;
  try {
    const answer = (await invokeLLM({
      prompt: `What timezone is this location in? Return only the timezone abbreviation (e.g., EST, PST, CET, JST).\nLocation: ${address}`,
      add_context_from_internet: true,
      response_json_schema: {
        type: "object",
        properties: { timezone: { type: "string" } },
      },
    })) as { timezone?: unknown } | null;
    return knownZone(String(answer?.timezone ?? "").toUpperCase());
  } catch (e) {
    log.warn("Time zone guess failed:", e);
    return null;
  }
}
