/** Pure rules of messages: who sees which message, their order, and the answer e-mail. */
export type Message = Record<string, unknown>;
export const MESSAGE_STATUSES = ["unread", "read", "archived"] as const;
export type MessageStatus = (typeof MESSAGE_STATUSES)[number];
export const ADMIN_INBOX = "admin";

const lower = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** When the message was written: created_date when the backend supplied one, else created_at. */
export function createdDateOf(m: Message): string {
  return String(m.created_date || m.created_at || "");
}

export function newestFirst(rows: Message[]): Message[] {
  return [...rows].sort((a, b) =>
    createdDateOf(b).localeCompare(createdDateOf(a)),
  );
}

/**
 * The user's conversation: messages addressed to them, and their own messages to the
 * administrators, which carry the administrators' answers.
 */
export function inUserConversation(m: Message, email: string): boolean {
  const me = lower(email);
  if (!me || m._deleted === true) return false;
  return (
    lower(m.recipient_email) === me ||
    (lower(m.sender_email) === me && lower(m.recipient_email) === ADMIN_INBOX)
  );
}

/**
 * Whether opening the message marks it read for `reader`: only its reader may, the one it is
 * addressed to. The user's own message to the administrators stays unread until they open it
 * (the backend refuses the writer that change).
 */
export function readOnOpen(m: Message, reader: string): boolean {
  return (
    m.status === "unread" &&
    !!lower(reader) &&
    lower(m.recipient_email) === lower(reader)
  );
}

/** The e-mail that carries an administrator's answer to the writer. */
export function replyEmail(
  m: Message,
  reply: string,
): { to: string; subject: string; body: string } {
  return {
    to: String(m.sender_email ?? ""),
    subject: `Re: ${String(m.subject ?? "")}`,
    body: `You have received a reply to your message:\n\n${reply}\n\n---\nQuelvar Tours Team`,
  };
}
