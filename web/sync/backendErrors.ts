/** A backend answer's failure as one value: message, code and HTTP status. */
export interface BackendFailure {
  name?: string;
  message: string;
  code?: string;
  status?: number;
}

interface ResultLike {
  error: { message?: string; code?: string; name?: string } | null;
  status?: number;
}

/** The failure of a backend result, or null when it succeeded. */
export function failureOf(result: ResultLike): BackendFailure | null {
  if (!result.error) return null;
  return {
    name: result.error.name,
    message: result.error.message ?? "",
    code: result.error.code,
    status: result.status,
  };
}

/** The push reported that the backend row changed after the change was based on it. */
export class ConflictError extends Error {
  override readonly name = "ConflictError";
  readonly code = "conflict";
  constructor(readonly serverRow: Record<string, unknown>) {
    super("Conflict detected");
  }
}

/**
 * The backend answered an update without an error but changed no row: its row rules hid the
 * row from the change (a row the caller may read but not change, or one it cannot see at all).
 * `serverRow` is the backend's row as the caller reads it, or null when it reads none.
 */
export class RefusedUpdateError extends Error {
  override readonly name = "RefusedUpdateError";
  readonly code = "refused_update";
  constructor(readonly serverRow: Record<string, unknown> | null) {
    super("The backend refused the change: no row was updated");
  }
}

/** A table query as this layer builds it (the client's typed builder, without its generics). */
export interface LooseQuery extends PromiseLike<{
  data: unknown;
  error: { message: string; code?: string; name?: string } | null;
  status: number;
}> {
  eq(field: string, value: unknown): LooseQuery;
  is(field: string, value: null): LooseQuery;
  in(field: string, values: readonly unknown[]): LooseQuery;
  gt(field: string, value: unknown): LooseQuery;
  ilike(field: string, pattern: string): LooseQuery;
  order(field: string, options?: { ascending?: boolean }): LooseQuery;
  limit(n: number): LooseQuery;
  range(from: number, to: number): LooseQuery;
}

/** `select` on a table, as a `LooseQuery`. */
export function selectFrom(
  client: { from(table: string): { select(columns?: string): unknown } },
  table: string,
  columns = "*",
): LooseQuery {
  return client.from(table).select(columns) as LooseQuery;
}
