import { describe, expect, it } from "vitest";
import {
  advanceShows,
  categoryStatus,
  clampPanelWidth,
  connectedMailbox,
  loudSyncFailure,
  messageTime,
  nextTemplateVersion,
  panelTitle,
  requestTime,
  storedPanelWidth,
  previewKind,
  storageObject,
  syncNotice,
  formQuestions,
  linkAttachment,
  riderFileName,
  safeHref,
  splitAddresses,
  threadCategory,
  type Row,
} from "./model";
import {
  newRequest,
  recipientsProblem,
  sendConfirmMessage,
  sentAlert,
} from "./send";

describe("category status", () => {
  const req = (status: string, category = "general"): Row => ({
    id: status,
    venue_id: "s1",
    category,
    status,
  });
  const queued = (status: string): Row => ({
    ...req(status),
    email_queued: true,
  });
  it.each([
    [
      "allocated response wins",
      [req("sent")],
      [
        {
          id: "r",
          venue_id: "s1",
          category: "general",
          allocation_status: "allocated",
        },
      ],
      null,
      "Allocated",
    ],
    [
      "submitted beats sent",
      [req("sent"), req("submitted")],
      [],
      null,
      "Submitted",
    ],
    [
      "opened still counts as sent",
      [req("opened")],
      [],
      { id: "g", general_contacts: "a@b.co" },
      "Sent",
    ],
    [
      "a link only queued in the outbox is not sent",
      [queued("sent"), queued("sent")],
      [],
      { id: "g", general_contacts: "a@b.co" },
      "Queued",
    ],
    [
      "one delivered beside a queued one is sent",
      [queued("sent"), { ...req("sent"), id: "d", email_queued: false }],
      [],
      null,
      "Sent",
    ],
    [
      "a queued link the venue opened has reached it",
      [queued("opened")],
      [],
      null,
      "Sent",
    ],
    [
      "other category ignored",
      [req("sent", "production")],
      [],
      { id: "g", general_contacts: " " },
      "Not Started",
    ],
    [
      "contacts only",
      [],
      [],
      { id: "g", general_contacts: "a@b.co" },
      "Contacts Added",
    ],
  ])("%s", (_n, requests, responses, group, expected) => {
    expect(
      categoryStatus(
        "s1",
        "general",
        requests,
        responses as Row[],
        group as Row | null,
      ),
    ).toBe(expected);
  });
});

describe("recipients", () => {
  it("keeps valid addresses and names the rest", () => {
    expect(splitAddresses("a@b.co, word ,, C@D.ORG")).toEqual({
      valid: ["a@b.co", "C@D.ORG"],
      invalid: ["word"],
    });
    expect(recipientsProblem("  ")).toBe("Please add contacts first");
    expect(recipientsProblem("word, x@y")).toBe(
      "No valid email addresses found. Invalid: word, x@y",
    );
    expect(recipientsProblem("a@b.co")).toBeNull();
  });
  it("tells about skipped addresses in the confirmation", () => {
    expect(
      sendConfirmMessage(
        { valid: ["a@b.co", "c@d.co"], invalid: ["word"] },
        { valid: ["e@f.co"], invalid: [] },
      ),
    ).toBe(
      "Send advance forms to 2 recipient(s)?\n\nCC: 1 recipient(s)\n\n⚠️ Invalid emails will be skipped:\nTO: word",
    );
  });
  it("makes a request with its own token, valid 21 days (504 hours for the test e-mail)", () => {
    const now = new Date("2031-07-01T10:00:00.000Z");
    const ctx = {
      tour: { id: "t" },
      show: { id: "s", name: "Hall", date: "2031-07-05" },
      category: "general",
      template: null,
      cc: [],
    };
    const a = newRequest(ctx, "a@b.co", now);
    const b = newRequest(ctx, "c@d.co", now, 504);
    expect(a.token).not.toBe(b.token);
    expect(a.token).toMatch(/^[0-9a-f-]{36}$/);
    expect(a.expires_at).toBe("2031-07-22T10:00:00.000Z");
    expect(b.expires_at).toBe("2031-07-22T10:00:00.000Z");
    expect(a.cc_emails).toBeNull();
  });
});

describe("shows and threads", () => {
  it("lists each named show once, in date order", () => {
    const list = advanceShows([
      { id: "3", date: "2031-07-07", name: "Barrowland" },
      { id: "1", date: "2031-07-05", name: "Roundhouse" },
      { id: "2", date: "2031-07-05", name: "Roundhouse" },
      { id: "4", date: "2031-07-06", name: "TBA" },
      { id: "5", date: "2031-07-06", name: "?" },
      { id: "6", date: "2031-07-06", name: "" },
      { id: "7", date: "2031-07-08", name: null, venue_name: "Usher Hall" },
    ]);
    expect(list.map((s) => [s.id, s.name])).toEqual([
      ["1", "Roundhouse"],
      ["3", "Barrowland"],
      ["7", "Usher Hall"],
    ]);
  });
  it.each([
    ["Band Logistics!", "custom_band_logistics"],
    ["!!!", "custom_thread"],
    ["x".repeat(50), `custom_${"x".repeat(40)}`],
  ])("%s → %s", (name, slug) => expect(threadCategory(name)).toBe(slug));
});

describe("public form", () => {
  it("falls back to the category's questions when the template has none or is unreadable", () => {
    expect(formQuestions("{not json", "general")).toHaveLength(10);
    expect(formQuestions(null, "production")[3].label).toBe(
      "Stage Dimensions (W x D x H)",
    );
    expect(formQuestions("[]", "custom_band")).toEqual([]);
    expect(
      formQuestions(
        '[{"id":"a","label":"Q","type":"text","required":true}]',
        "general",
      ),
    ).toHaveLength(1);
  });
  it("stores a pasted link with a scheme and names it by host and path", () => {
    expect(linkAttachment("drive.google.com/file/abc")).toEqual({
      filename: "drive.google.com/file/abc",
      url: "https://drive.google.com/file/abc",
      source: "link",
    });
    expect(linkAttachment("https://x.co/")?.filename).toBe("x.co");
    expect(linkAttachment(`x.co/${"a".repeat(80)}`)?.filename).toHaveLength(58);
    expect(linkAttachment("not a url")).toBeNull();
  });
  it("opens only web links from venue content", () => {
    expect(safeHref("javascript:alert(1)")).toBeUndefined();
    expect(safeHref("data:text/html,x")).toBeUndefined();
    expect(safeHref("https://x.co/a")).toBe("https://x.co/a");
  });
  it("names the rider file from the artist", () => {
    expect(riderFileName("Mötley & Co", 42)).toBe("M_tley___Co_Rider_42.pdf");
    expect(riderFileName("", 1)).toBe("Rider_Rider_1.pdf");
  });
});

describe("conversation panel helpers", () => {
  it.each([
    [
      "http://h/storage/v1/object/public/attachments/advance-responses/t/a%20b.pdf",
      { bucket: "attachments", path: "advance-responses/t/a b.pdf" },
    ],
    [
      "http://h/storage/v1/object/sign/uploads/x/y.png?token=abc",
      { bucket: "uploads", path: "x/y.png" },
    ],
    ["https://mail.example/attachment/123", null],
  ])("reads the stored object of %s", (url, want) => {
    expect(storageObject(url)).toEqual(want);
  });

  it.each([
    [
      { reason: "connection_query_error", error: "boom", code: "42P01" },
      "boom (code: 42P01)",
    ],
    [{ reason: "connection_query_error" }, "unknown (code: n/a)"],
    [{ reason: "no_row" }, "Try reconnecting from Profile settings."],
    [{ reason: "no_connection" }, "Connect your email in Profile settings."],
    [{ reason: "ok" }, null],
    [{}, null],
  ])("words the sync answer %o", (answer, description) => {
    expect(syncNotice(answer)?.description ?? null).toBe(description);
  });

  it("keeps network failures of the sync silent", () => {
    expect(loudSyncFailure("TypeError: Failed to fetch")).toBe(false);
    expect(loudSyncFailure("Network request failed")).toBe(false);
    expect(loudSyncFailure("permission denied")).toBe(true);
  });

  it.each([
    ["plan.PDF", "http://h/a/b", undefined, "pdf"],
    ["Attachment", "http://h/x/photo.webp?token=1", undefined, "image"],
    ["scan", "http://h/x/scan", "image/heic", "image"],
    ["rider", "http://h/x/rider", "application/pdf", "pdf"],
    ["notes.docx", "http://h/x/notes.docx", undefined, "none"],
    ["pdf-notes.txt", "http://h/pdf/notes.txt#page=2", undefined, "none"],
  ])("previews %s (%s, %s) as %s", (name, url, type, want) => {
    expect(previewKind(name, url, type)).toBe(want);
  });

  it("keeps the dragged width within bounds", () => {
    expect([100, 500.4, 5000].map(clampPanelWidth)).toEqual([280, 500, 1200]);
  });
});

describe("conversation panel", () => {
  it.each([
    [null, 380],
    ["", 380],
    ["abc", 380],
    ["279", 380],
    ["280", 280],
    ["640.4", 640],
    ["1200", 1200],
    ["1201", 380],
  ])("a kept width of %o opens the panel %i px wide", (raw, want) => {
    expect(storedPanelWidth(raw)).toBe(want);
  });

  it.each([
    [
      "custom_band_logistics",
      "Band Logistics",
      "O2 Academy",
      "Band Logistics · O2 Academy",
    ],
    ["production", null, "O2 Academy", "Production advance · O2 Academy"],
    ["hospitality", "  ", "Roundhouse", "Hospitality advance · Roundhouse"],
    ["custom_band_logistics", null, "O2 Academy", "Advance · O2 Academy"],
    ["general", null, "", "General advance"],
  ])("%s titled %o at %o reads %o", (category, title, show, want) => {
    expect(panelTitle(category, title, show)).toBe(want);
  });

  it.each([
    [null, null],
    [{}, null],
    [{ connections: [] }, null],
    [
      {
        connections: [
          { provider: "gmail", connected_email: "a@x.io", token_saved: false },
        ],
      },
      null,
    ],
    [
      {
        connections: [
          {
            provider: "gmail",
            connected_email: "old@x.io",
            token_saved: false,
          },
          {
            provider: "microsoft",
            connected_email: "tm@x.io",
            token_saved: true,
          },
          {
            provider: "other",
            connected_email: "late@x.io",
            token_saved: true,
          },
        ],
      },
      "tm@x.io",
    ],
    [{ connections: [{ provider: "gmail", token_saved: true }] }, ""],
  ])("the connection answer %o sends from %o", (answer, want) => {
    expect(connectedMailbox(answer)).toBe(want);
  });
});

describe("the alert after a send", () => {
  const sent = (queued: boolean) => ({
    address: "a@x.io",
    success: true,
    queued,
  });
  it.each([
    [[sent(false), sent(false)], 0, "✅ Successfully sent to 2 recipient(s)"],
    [[sent(false)], 2, "✅ Successfully sent to 1 recipient(s) with 2 CC'd"],
    [
      [sent(true), sent(true)],
      1,
      "✅ Queued for 2 recipient(s) with 1 CC'd\n\nNo mail server is set up yet: the e-mails wait in the outbox and go out once one is.",
    ],
    [
      [sent(true), sent(false)],
      0,
      "✅ Successfully sent to 2 recipient(s)\n\n1 of them wait in the outbox until a mail server is set up.",
    ],
  ])("%o with %i copies", (outcomes, cc, want) => {
    expect(sentAlert(outcomes, cc)).toBe(want);
  });
});

describe("times of requests and messages, in the user's clock", () => {
  const at = new Date(2026, 11, 17, 12, 44).toISOString();
  const early = new Date(2027, 0, 5, 7, 5).toISOString();
  it.each([
    [requestTime, at, "Dec 17, 2026 12:44"],
    [requestTime, early, "Jan 5, 2027 07:05"],
    [messageTime, at, "Dec 17, 12:44"],
    [messageTime, early, "Jan 5, 07:05"],
    [messageTime, "", "N/A"],
    [requestTime, null, "N/A"],
    [messageTime, "not a time", "N/A"],
  ])("%o(%s) is %s", (fn, iso, shown) => {
    expect(fn(iso)).toBe(shown);
  });
});

describe("the version a template's save writes", () => {
  const at = "2031-01-01T10:00:00.000Z";
  const later = "2031-01-02T09:00:00.000Z";
  it.each([
    ["no template yet", null, 1],
    [
      "the seed, never saved",
      { version: 1, created_at: at, updated_at: at },
      1,
    ],
    ["saved once", { version: 1, created_at: at, updated_at: later }, 2],
    ["saved three times", { version: 3, created_at: at, updated_at: later }, 4],
    [
      "a later version touched by nobody since",
      { version: 4, created_at: at, updated_at: at },
      5,
    ],
  ])("%s: %s", (_n, stored, next) => {
    expect(nextTemplateVersion(stored && ({ id: "t", ...stored } as Row))).toBe(
      next,
    );
  });
});
