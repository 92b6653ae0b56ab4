import { describe, expect, it } from "vitest";
import type { Message } from "./messageRules";
import {
  createdDateOf,
  inUserConversation,
  newestFirst,
  readOnOpen,
  replyEmail,
} from "./messageRules";

describe("messages", () => {
  it.each<[Message, boolean, string]>([
    [{ recipient_email: "Mia@x.test" }, true, "addressed to the user"],
    [
      { sender_email: "mia@x.test", recipient_email: "admin" },
      true,
      "the user's own message to support",
    ],
    [
      { sender_email: "mia@x.test", recipient_email: "bob@x.test" },
      false,
      "the user's message to someone else",
    ],
    [
      { sender_email: "bob@x.test", recipient_email: "admin" },
      false,
      "another user's message to support",
    ],
    [
      { recipient_email: "mia@x.test", _deleted: true },
      false,
      "a deleted message",
    ],
  ])("%j in the conversation: %s (%s)", (m, expected, _why) => {
    expect(inUserConversation(m, "mia@x.test")).toBe(expected);
  });

  it("orders by created_date, falling back to created_at", () => {
    const rows = [
      { id: "a", created_at: "2026-01-02T00:00:00Z" },
      {
        id: "b",
        created_date: "2026-01-03T00:00:00Z",
        created_at: "2025-01-01T00:00:00Z",
      },
      { id: "c", created_at: "2026-01-01T00:00:00Z" },
    ];
    expect(newestFirst(rows).map((r) => r.id)).toEqual(["b", "a", "c"]);
    expect(createdDateOf({ created_at: "x" })).toBe("x");
  });

  it("mails the answer to the writer", () => {
    expect(
      replyEmail({ sender_email: "mia@x.test", subject: "Invoice" }, "Sent."),
    ).toEqual({
      to: "mia@x.test",
      subject: "Re: Invoice",
      body: "You have received a reply to your message:\n\nSent.\n\n---\nQuelvar Tours Team",
    });
  });

  it.each<[Message, string, boolean, string]>([
    [
      { recipient_email: "Mia@x.test", status: "unread" },
      "mia@x.test",
      true,
      "a message addressed to the user",
    ],
    [
      {
        sender_email: "mia@x.test",
        recipient_email: "admin",
        status: "unread",
      },
      "mia@x.test",
      false,
      "the user's own message to support: the administrators' to read",
    ],
    [
      {
        sender_email: "mia@x.test",
        recipient_email: "admin",
        status: "unread",
      },
      "admin",
      true,
      "an inbox message opened by an administrator",
    ],
    [
      { recipient_email: "mia@x.test", status: "read" },
      "mia@x.test",
      false,
      "already read",
    ],
    [{ recipient_email: "", status: "unread" }, "", false, "no reader"],
  ])("opening marks read only for its reader: %j by %s", (m, reader, want) => {
    expect(readOnOpen(m, reader)).toBe(want);
  });
});
