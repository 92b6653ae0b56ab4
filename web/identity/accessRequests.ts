/**
 * Artist access requests: a user asks for access to an existing artist; the artist's
 * administrators approve or deny once. Approval runs on the backend in one step
 * (`approve_access_request`), so approving twice never grants twice.
 */
import { api, canReachNetwork } from "../sync";
import { normalizeEmail } from "./accessRules";
import { auth } from "./auth";
import { isSuperAdmin } from "./permissions";

type Row = Record<string, unknown> & { id?: string };
type Repo = {
  filter(c?: Record<string, unknown>, sort?: string): Promise<Row[]>;
  create(r: Row): Promise<Row>;
  update(id: string, c: Row): Promise<Row>;
  list(sort?: string): Promise<Row[]>;
};
const requests = () =>
  (api.entities as unknown as Record<string, Repo>).ArtistAccessRequest!;

export const DUPLICATE_REQUEST =
  "You already have a pending request for this artist.";
export const REQUEST_NOT_RESOLVABLE =
  "This request is no longer pending or you may not resolve it.";

/** Creation time for display and sorting: created_date when the backend supplied one, else created_at. */
export function createdDateOf(row: Row): string {
  return String(row.created_date ?? row.created_at ?? "");
}

export function newestFirst(rows: Row[]): Row[] {
  return [...rows].sort((a, b) =>
    createdDateOf(b).localeCompare(createdDateOf(a)),
  );
}

export async function sendAccessRequest(input: {
  artist: { id: string; name?: string | null };
  requestedRole: "viewer" | "editor";
  message?: string;
}): Promise<Row> {
  const me = await auth.me();
  const email = normalizeEmail(me.email);
  const pending = await requests().filter({
    artist_id: input.artist.id,
    requester_user_email: email,
    status: "pending",
  });
  if (pending.length > 0) throw new Error(DUPLICATE_REQUEST);
  return requests().create({
    artist_id: input.artist.id,
    artist_name: input.artist.name ?? null,
    requester_user_email: email,
    requester_user_name: (me.full_name as string) || email,
    requested_role: input.requestedRole,
    message: input.message || null,
    status: "pending",
  });
}

/** Which requests the panel lists for this user: all, the owned artists', or none. */
export async function visibleAccessRequests(user: {
  email?: unknown;
  role?: unknown;
}): Promise<Row[]> {
  const all = newestFirst(await requests().list());
  if (isSuperAdmin(user.email as string) || user.role === "developer")
    return all;
  if (user.role !== "admin") return [];
  const artists = (await (
    api.entities as unknown as Record<string, Repo>
  ).Artist!.list()) as Row[];
  const mine = new Set(
    artists
      .filter(
        (a) =>
          normalizeEmail(a.owner_email as string) ===
          normalizeEmail(user.email as string),
      )
      .map((a) => a.id),
  );
  return all.filter((r) => mine.has(r.artist_id as string));
}

/** Grants the requested permission and marks the request approved, once (backend-enforced). */
export async function approveAccessRequest(requestId: string): Promise<string> {
  const { data, error } = await api.remote.rpc("approve_access_request", {
    p_request_id: requestId,
  });
  if (error) throw new Error(error.message);
  return String(data);
}

/**
 * Marks a pending request denied. Online the backend decides first, so a refusal (not this
 * artist's manager, or already resolved elsewhere) reaches the caller instead of being queued
 * behind a local "denied" that never lands; offline the change waits in the queue.
 */
export async function denyAccessRequest(
  requestId: string,
  resolverEmail: string,
): Promise<void> {
  const changes = {
    status: "denied",
    resolved_at: new Date().toISOString(),
    resolved_by_user_email: normalizeEmail(resolverEmail),
  };
  if (canReachNetwork()) {
    const { data, error } = await api.remote.update(
      "artist_access_requests",
      changes,
      { id: requestId, status: "pending" },
      { returning: "id" },
    );
    if (error) throw new Error(error.message);
    if (!data?.length) throw new Error(REQUEST_NOT_RESOLVABLE);
  }
  await requests().update(requestId, changes);
}

export async function myAccessRequests(
  email: string,
): Promise<{ pending: Row[]; resolved: Row[] }> {
  const rows = newestFirst(
    await requests().filter({ requester_user_email: normalizeEmail(email) }),
  );
  return {
    pending: rows.filter((r) => r.status === "pending"),
    resolved: rows.filter((r) => r.status !== "pending"),
  };
}
