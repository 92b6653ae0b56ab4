// Server-function calls of the budget screens: a failure becomes an Error carrying the
// answer's own `error` text (else "HTTP <status>"), so dialogs can show it as it is.
import { api } from "../sync";

export const messageOf = (e: unknown) =>
  e instanceof Error ? e.message : String(e);

/** An Error from a failed call that also keeps the answer's HTTP status. */
export class FunctionCallError extends Error {
  constructor(
    message: string,
    readonly status: number | null,
  ) {
    super(message);
  }
}

export async function callFunction(
  name: string,
  body: Record<string, unknown>,
): Promise<Record<string, unknown>> {
  const { data, error } = await api.functions.invoke(name, body);
  if (!error) return (data ?? {}) as Record<string, unknown>;
  const context = (error as { context?: Response }).context;
  if (context && typeof context.json === "function") {
    const answer = (await context.json().catch(() => null)) as {
      error?: string;
    } | null;
    throw new FunctionCallError(
      answer?.error || `HTTP ${context.status}`,
      context.status,
    );
  }
  throw error instanceof Error ? error : new Error(String(error));
}
