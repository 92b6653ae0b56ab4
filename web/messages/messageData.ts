/**
 * Messages between users and the administrators: who sees which message, the order they are
 * listed in, and the writes of both pages. Records go through the entity layer (local first).
 */
import { api, namesOfTable, onLocalRowsRefreshed } from "../sync";
import {
  ADMIN_INBOX,
  inUserConversation,
  newestFirst,
  replyEmail,
  type Message,
  type MessageStatus,
} from "./messageRules";
import { createLogger } from "../data/logger";

const logger = createLogger("Messages");

export * from "./messageRules";

export async function listUserMessages(email: string): Promise<Message[]> {
  try {
    const [toMe, fromMe] = await Promise.all([
      api.entities.Message.filter({ recipient_email: email }),
      api.entities.Message.filter({
        sender_email: email,
        recipient_email: ADMIN_INBOX,
      }),
    ]);
    const byId = new Map<string, Message>();
    for (const m of [...toMe, ...fromMe])
      if (inUserConversation(m, email)) byId.set(String(m.id), m);
    return newestFirst([...byId.values()]);
  } catch (e) {
    logger.error("Error fetching messages:", e);
    return [];
  }
}

/**
 * Calls `reread` when a background read brought newer messages into the local copy: the lists
 * show the local copy at once, and an answer stored on the backend arrives after it.
 * Gives the function that stops listening.
 */
export function onMessagesRefreshed(reread: () => void): () => void {
  return onLocalRowsRefreshed((table) => {
    if (namesOfTable(table).includes("messages")) reread();
  });
}

export async function listInbox(): Promise<Message[]> {
  return newestFirst(
    await api.entities.Message.filter({ recipient_email: ADMIN_INBOX }),
  );
}

export function sendToSupport(
  user: { email?: unknown; full_name?: unknown },
  subject: string,
  body: string,
): Promise<Message> {
  const email = String(user.email ?? "");
  return api.entities.Message.create({
    sender_email: email,
    sender_name: String(user.full_name || email),
    recipient_email: ADMIN_INBOX,
    subject,
    body,
    status: "unread",
  });
}

export function setStatus(id: string, status: MessageStatus): Promise<Message> {
  return api.entities.Message.update(id, { status });
}

/**
 * Stores the answer, then mails it. A failed e-mail leaves the answer stored and is reported
 * to the caller as `emailError`.
 */
export async function replyToMessage(
  m: Message,
  reply: string,
): Promise<{ emailError: unknown }> {
  await api.entities.Message.update(String(m.id), {
    admin_reply: reply,
    replied_at: new Date().toISOString(),
    status: "read",
  });
  try {
    await api.integrations.Core.SendEmail(replyEmail(m, reply));
    return { emailError: null };
  } catch (e) {
    logger.error("Reply email failed:", e);
    return { emailError: e };
  }
}
