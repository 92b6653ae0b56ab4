/** Wrappers of fixed server functions; they never throw and give `data` and `error`. */
import { logger } from "./logger";
import { backendClient } from "./supabaseClient";

export interface FunctionResult<T = unknown> {
  data: T | null;
  error:
    | ({ message: string; bodyText?: string; bodyJson?: unknown } & Record<
        string,
        unknown
      >)
    | null;
}

async function readErrorBody(
  name: string,
  error: unknown,
): Promise<{ text?: string; json?: unknown }> {
  const context = (error as { context?: Response } | null)?.context;
  if (!context || typeof context.text !== "function") {
    logger.warn(`[${name}] could not read error body`);
    return {};
  }
  try {
    // A copy: callers may still read the answer's own body.
    const text = await context.clone().text();
    let json: unknown;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    logger.warn(`[${name}] response body:`, text);
    return { text, json };
  } catch {
    logger.warn(`[${name}] could not read error body`);
    return {};
  }
}

/**
 * The function's own words for a refusal: its JSON `error` or `message`, else its body's text,
 * else the client's message. The client's "Edge Function returned a non-2xx status code" says
 * nothing a person can act on.
 */
export async function functionErrorMessage(
  name: string,
  error: unknown,
): Promise<{ message: string; bodyText?: string; bodyJson?: unknown }> {
  const body = await readErrorBody(name, error);
  const j = (body.json ?? {}) as { error?: unknown; message?: unknown };
  const e = (error ?? {}) as { message?: string; error?: string };
  const message =
    (typeof j.error === "string" && j.error) ||
    (typeof j.message === "string" && j.message) ||
    body.text?.trim() ||
    e.message ||
    e.error ||
    "Unknown error";
  return { message, bodyText: body.text, bodyJson: body.json };
}

export async function invokeEdgeFunction<T = unknown>(
  name: string,
  payload: Record<string, unknown> = {},
): Promise<FunctionResult<T>> {
  const supabase = await backendClient();
  try {
    const { data, error } = await supabase.functions.invoke(name, {
      body: payload,
    });
    if (error) {
      logger.error(`Error invoking ${name}:`, error);
      return {
        data: null,
        error: {
          ...(error as object),
          ...(await functionErrorMessage(name, error)),
        },
      };
    }
    const carried = (data as { error?: unknown } | null)?.error;
    if (carried) {
      logger.error(`Error from ${name}:`, carried);
      return { data: null, error: { message: String(carried) } };
    }
    return { data: data as T, error: null };
  } catch (e) {
    logger.error(`Exception invoking ${name}:`, e);
    return {
      data: null,
      error: {
        message:
          e instanceof Error && e.message
            ? e.message
            : "Failed to invoke function",
      },
    };
  }
}

const wrap =
  (name: string) =>
  (payload: Record<string, unknown> = {}) =>
    invokeEdgeFunction(name, payload);

export const edgeFunctions = {
  sendThreadedReply: wrap("send-threaded-reply"),
  connectEmailProvider: wrap("connect-email-provider"),
  disconnectEmailProvider: wrap("disconnect-email-provider"),
  sendAdvanceMessageAsUser: wrap("send-advance-message-as-user"),
  syncInboundEmails: wrap("sync-inbound-emails"),
  getOAuthDiagnostics: wrap("get-oauth-diagnostics"),
  getEmailConnectionStatus: wrap("get-email-connection-status"),
  lookupFlight: wrap("flight-lookup"),
  getDirections: wrap("google-directions"),
  lookupVenue: wrap("venue-lookup"),
  saveVenueToCache: wrap("save-venue-to-cache"),
  hereRoute: wrap("here-route"),
  shareDaysheetToken: wrap("share-daysheet-token"),
  openDaysheetShare: wrap("daysheet-share"),
  venueFetchNearby: wrap("venue-fetch-nearby"),
};
