/**
 * The advance page's backend reads and writes. Requests, answers, messages, recipients and
 * templates are read from and written to the backend itself: sending needs it anyway, and the
 * venue's answers arrive there.
 */
import { api } from "../sync";
import {
  CATEGORIES,
  SEED_QUESTIONS,
  capitalise,
  connectedMailbox,
  type Row,
} from "./model";

type Result<T> = { data: T; error: { message: string } | null };

function unwrap<T>(r: Result<T>): T {
  if (r.error) throw new Error(r.error.message);
  return r.data;
}

export async function rowsOf(
  table: string,
  match: Record<string, string>,
  order = "created_at",
): Promise<Row[]> {
  return (unwrap(
    await api.remote.rows(table, {
      match,
      order: { column: order, ascending: true },
    }),
  ) ?? []) as Row[];
}

export async function insertRow(
  table: string,
  row: Record<string, unknown>,
): Promise<Row> {
  const r = await api.remote.insert(table, row as Row, { returning: true });
  if (r.error) throw new Error(r.error.message);
  return r.data as Row;
}

export async function updateRow(
  table: string,
  id: string,
  changes: Record<string, unknown>,
): Promise<void> {
  unwrap(await api.remote.update(table, changes as Row, { id }));
}

/** An update the backend must confirm: a row rule that leaves the row out refuses it. */
export async function updateRowConfirmed(
  table: string,
  id: string,
  changes: Record<string, unknown>,
): Promise<void> {
  const rows = unwrap(
    await api.remote.update(table, changes as Row, { id }, { returning: "id" }),
  );
  if (!rows?.length)
    throw new Error("You do not have permission to change this.");
}

export async function deleteRow(table: string, id: string): Promise<void> {
  unwrap(await api.remote.delete(table, { id }));
}

export interface AdvanceData {
  requests: Row[];
  responses: Row[];
  groups: Row[];
  messages: Row[];
  threads: Row[];
}

/** Everything the page shows for one tour. */
export async function loadAdvanceData(tourId: string): Promise<AdvanceData> {
  const [requests, responses, groups, threads] = await Promise.all([
    rowsOf("advance_requests", { tour_id: tourId }),
    rowsOf("advance_responses", { tour_id: tourId }, "submitted_at"),
    rowsOf("advance_contact_groups", { tour_id: tourId }),
    rowsOf("advance_email_threads", { tour_id: tourId }),
  ]);
  const ids = requests.map((r) => r.id);
  const messages =
    ids.length === 0
      ? []
      : ((unwrap(
          await api.remote.rows("advance_messages", {
            match: { advance_request_id: ids },
            order: { column: "created_at", ascending: true },
          }),
        ) ?? []) as Row[]);
  return { requests, responses, groups, messages, threads };
}

/** The tour's templates; the seed set is written first when the tour has none. */
export async function loadTemplates(tourId: string): Promise<Row[]> {
  const list = await rowsOf("advance_form_templates", { tour_id: tourId });
  if (list.length > 0) return list;
  const now = new Date().toISOString();
  for (const category of CATEGORIES)
    await insertRow("advance_form_templates", {
      id: crypto.randomUUID(),
      tour_id: tourId,
      name: category,
      title: `${capitalise(category)} Advance`,
      description: "",
      email_body: "",
      email_signoff: "",
      questions_json: JSON.stringify(SEED_QUESTIONS[category]),
      template_attachments: "[]",
      version: 1,
      is_active: true,
      attach_rider: false,
      rider_id: null,
      created_at: now,
      updated_at: now,
    });
  return rowsOf("advance_form_templates", { tour_id: tourId });
}

/** Saves one field set of a show's recipients: the group is made on the first edit. */
// Saves of one show's contacts run one after another: two fields saved at once would otherwise
// both find no row and create two.
const contactSaves = new Map<string, Promise<void>>();

export function saveContacts(
  tourId: string,
  showId: string,
  changes: Record<string, string>,
): Promise<void> {
  const key = `${tourId}/${showId}`;
  const next = (contactSaves.get(key) ?? Promise.resolve())
    .catch(() => {})
    .then(() => writeContacts(tourId, showId, changes));
  contactSaves.set(key, next);
  return next;
}

async function writeContacts(
  tourId: string,
  showId: string,
  changes: Record<string, string>,
): Promise<void> {
  const existing = await rowsOf("advance_contact_groups", {
    tour_id: tourId,
    venue_id: showId,
  });
  const now = new Date().toISOString();
  if (existing[0])
    await updateRow("advance_contact_groups", existing[0].id, {
      ...changes,
      updated_at: now,
    });
  else
    await insertRow("advance_contact_groups", {
      id: crypto.randomUUID(),
      tour_id: tourId,
      venue_id: showId,
      ...changes,
      created_at: now,
      updated_at: now,
    });
}

/** The tour's rider packs: its own first, then the artist's default packs. */
export async function riderPacksFor(tour: Row): Promise<Row[]> {
  const artist = String(tour.artist_name ?? "");
  const [own, defaults] = await Promise.all([
    rowsOf("rider_packs", { tour_id: tour.id }),
    artist
      ? rowsOf("rider_packs", { artist_name: artist }).then((l) =>
          l.filter((p) => p.is_artist_default === true && !p.tour_id),
        )
      : Promise.resolve([] as Row[]),
  ]);
  return [...own, ...defaults];
}

export async function invokeFunction(
  name: string,
  body: Record<string, unknown>,
): Promise<Record<string, unknown>> {
  const { data, error } = await api.functions.invoke(name, body);
  if (error) throw new Error(await functionErrorText(error));
  const answer = (data ?? {}) as Record<string, unknown>;
  if (typeof answer.error === "string") throw new Error(answer.error);
  return answer;
}

/** The message of a server function's refusal: its `{error}` body when it has one. */
export async function functionErrorText(error: unknown): Promise<string> {
  const context = (error as { context?: unknown })?.context;
  if (context instanceof Response) {
    try {
      const body = (await context.clone().json()) as { error?: unknown };
      if (typeof body.error === "string") return body.error;
    } catch {
      /* not JSON: the error's own message below */
    }
  }
  return error instanceof Error
    ? error.message
    : String(error ?? "Unknown error");
}

/**
 * The mailbox the user sends from, or null when none is connected. A failed check counts as
 * not connected: the tour's own sender still delivers.
 */
export async function mailboxSender(): Promise<string | null> {
  try {
    const { data, error } = await api.functions.invoke(
      "get-email-connection-status",
      {},
    );
    return error ? null : connectedMailbox(data);
  } catch {
    return null;
  }
}

export interface OutgoingMessage {
  thread_id: string | null;
  recipient_email: unknown;
  cc_emails: string[];
  subject: string;
  message_body: string;
  attachments: unknown[];
  advance_request_id: string;
  tour_id: string;
  venue_id: string;
  category: string;
}

/**
 * Sends one message of a thread: through the user's own mailbox when one is connected
 * (`mailbox` not null), else through the tour's sender under the user's name and address.
 */
export function sendThreadMessage(
  message: OutgoingMessage,
  mailbox: string | null,
  user: { email?: string; full_name?: string },
): Promise<Record<string, unknown>> {
  if (mailbox !== null)
    return invokeFunction("send-advance-message-as-user", { ...message });
  const email = String(user.email ?? "");
  return invokeFunction("send-threaded-reply", {
    ...message,
    sender_email: email,
    sender_name: user.full_name || email.split("@")[0],
  });
}
