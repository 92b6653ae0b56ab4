/** Sending advance requests: one request and one e-mail per recipient. */
import { api } from "../sync";
import { buildRiderPdf, gatherRiderPdfInput } from "../riders";
import { createLogger, messageOf } from "../data/logger";
import { allOrNone } from "../kit";
import { deleteRow, insertRow, invokeFunction, rowsOf } from "./data";
import {
  LINK_DAYS,
  TEST_LINK_HOURS,
  addDays,
  capitalise,
  parseList,
  riderFileName,
  splitAddresses,
  type Row,
} from "./model";

const logger = createLogger("advance");

export interface CardFile {
  filename: string;
  url: string;
}

/** The confirmation text of a send (the message under "Send Advance"). */
export function sendConfirmMessage(
  to: { valid: string[]; invalid: string[] },
  cc: { valid: string[]; invalid: string[] },
): string {
  const parts = [`Send advance forms to ${to.valid.length} recipient(s)?`];
  if (cc.valid.length > 0) parts.push(`CC: ${cc.valid.length} recipient(s)`);
  if (to.invalid.length > 0 || cc.invalid.length > 0) {
    const lines = ["⚠️ Invalid emails will be skipped:"];
    if (to.invalid.length) lines.push(`TO: ${to.invalid.join(", ")}`);
    if (cc.invalid.length) lines.push(`CC: ${cc.invalid.join(", ")}`);
    parts.push(lines.join("\n"));
  }
  return parts.join("\n\n");
}

/** The refusal of an empty To field, or null when it has a valid address. */
export function recipientsProblem(
  text: string | null | undefined,
): string | null {
  if (!String(text ?? "").trim()) return "Please add contacts first";
  const { valid, invalid } = splitAddresses(text);
  if (valid.length > 0) return null;
  return invalid.length > 0
    ? `No valid email addresses found. Invalid: ${invalid.join(", ")}`
    : "No email addresses found";
}

export interface SendContext {
  tour: Row;
  show: Row;
  category: string;
  template: Row | null;
  cc: string[];
  attachments: CardFile[];
  riderUrl: string | null;
  user: {
    name?: string | null;
    full_name?: string | null;
    email?: string | null;
  };
}

export interface SendOutcome {
  address: string;
  success: boolean;
  /** Accepted but waiting in the backend's outbox: no mail server is configured yet. */
  queued?: boolean;
  error?: string;
}

/** The alert after every address of a send succeeded: sent, or queued in the outbox. */
export function sentAlert(outcomes: SendOutcome[], ccCount: number): string {
  const n = outcomes.length;
  const copies = ccCount ? ` with ${ccCount} CC'd` : "";
  const queued = outcomes.filter((o) => o.queued).length;
  if (queued === 0) return `✅ Successfully sent to ${n} recipient(s)${copies}`;
  if (queued === n)
    return `✅ Queued for ${n} recipient(s)${copies}\n\nNo mail server is set up yet: the e-mails wait in the outbox and go out once one is.`;
  return `✅ Successfully sent to ${n} recipient(s)${copies}\n\n${queued} of them wait in the outbox until a mail server is set up.`;
}

/** A new request row for one address (the page makes the id and the token). */
export function newRequest(
  ctx: Pick<SendContext, "tour" | "show" | "category" | "template" | "cc">,
  address: string,
  now = new Date(),
  validHours = LINK_DAYS * 24,
): Row {
  const at = now.toISOString();
  return {
    id: crypto.randomUUID(),
    tour_id: ctx.tour.id,
    venue_id: ctx.show.id,
    venue_name: String(ctx.show.name ?? ""),
    show_date: String(ctx.show.date ?? ""),
    category: ctx.category,
    recipient_email: address,
    cc_emails: ctx.cc.length ? JSON.stringify(ctx.cc) : null,
    status: "sent",
    sent_at: at,
    opened_at: null,
    token: crypto.randomUUID(),
    expires_at: addDays(now, validHours / 24).toISOString(),
    form_template_version: Number(ctx.template?.version ?? 1) || 1,
    template_id: ctx.template?.id ?? null,
    created_at: at,
    updated_at: at,
  };
}

/** Sends one category to every valid address in order; an insert failure stops the rest. */
export async function sendCategory(
  ctx: SendContext,
  addresses: string[],
): Promise<SendOutcome[]> {
  const t = ctx.template;
  const files = [
    ...parseList<{ name?: string; url: string }>(t?.template_attachments),
    ...ctx.attachments,
  ];
  const email = String(ctx.user.email ?? "");
  const out: SendOutcome[] = [];
  for (const address of addresses) {
    let request: Row;
    try {
      request = await insertRow("advance_requests", newRequest(ctx, address));
    } catch (e) {
      throw new Error(`Failed to create advance request: ${messageOf(e)}`);
    }
    try {
      const answer = await invokeFunction("send-advance-email", {
        recipient_email: address,
        cc_emails: ctx.cc,
        tour_id: ctx.tour.id,
        venue_id: ctx.show.id,
        tour_name: ctx.tour.name ?? "",
        artist_name: ctx.tour.artist_name ?? "",
        venue_name: request.venue_name,
        show_date: request.show_date,
        category: ctx.category,
        token: request.token,
        email_signoff: t?.email_signoff ?? "",
        email_subject:
          (t?.email_subject as string) ||
          `${capitalise(ctx.category)} Advance Form`,
        email_body: t?.email_body ?? "",
        template_id: t?.id ?? null,
        advance_request_id: request.id,
        rider_attachment_url: ctx.riderUrl,
        attachment_urls: files,
        sender_name: ctx.user.name || email.split("@")[0],
        sender_email: email,
      });
      out.push({
        address,
        success: answer.success === true,
        queued: answer.queued === true,
      });
    } catch (e) {
      out.push({ address, success: false, error: messageOf(e) });
    }
    // A request stands only with its mail: one whose mail failed is taken back, so that
    // sending again makes it once.
    if (!out[out.length - 1]!.success)
      await deleteRow("advance_requests", String(request.id)).catch((e) =>
        logger.warn("[advance] could not take back an unsent request:", e),
      );
  }
  return out;
}

/** The test e-mail: a general request to the user's own address for the first show. */
export async function sendTestEmail(
  tour: Row,
  show: Row,
  template: Row | null,
  email: string,
): Promise<void> {
  const now = new Date();
  const request = newRequest(
    {
      tour,
      show: {
        id: show.id,
        name: show.name || "Test Venue",
        date: show.date || now.toISOString(),
      },
      category: "general",
      template,
      cc: [],
    },
    email,
    now,
    TEST_LINK_HOURS,
  );
  // The test's request stands only with its mail: a mail that fails takes the request back.
  await allOrNone(async (step) => {
    const stored = await step(
      () => insertRow("advance_requests", request),
      () => deleteRow("advance_requests", String(request.id)),
    );
    await invokeFunction("send-advance-email", {
      recipient_email: email,
      tour_id: tour.id,
      venue_id: show.id,
      tour_name: tour.name ?? "",
      artist_name: tour.artist_name ?? "",
      venue_name: stored.venue_name,
      show_date: stored.show_date,
      category: "general",
      token: stored.token,
      email_signoff: template?.email_signoff ?? "",
      email_subject:
        (template?.email_subject as string) || "Advance Form Request",
      template_id: template?.id ?? null,
      advance_request_id: stored.id,
    });
  });
}

/** The rider's address for an e-mail: the pack's stored PDF, else one made and uploaded now. */
export async function riderAttachmentUrl(
  pack: Row,
  tour: Row,
): Promise<string | null> {
  if (typeof pack.pdf_url === "string" && pack.pdf_url) return pack.pdf_url;
  try {
    const artists = tour.artist_id
      ? await rowsOf("artists", { id: String(tour.artist_id) })
      : [];
    const artist = artists[0] ?? null;
    const artistName = String(
      artist?.name ?? tour.artist_name ?? pack.artist_name ?? "",
    );
    const input = await gatherRiderPdfInput(pack, artist, artistName);
    const pdf = await buildRiderPdf(input);
    const blob = pdf.output("blob");
    const name = riderFileName(
      String(artist?.name || artistName || pack.artist_name || ""),
      Date.now(),
    );
    const file = new File([blob], name, { type: "application/pdf" });
    const uploaded = await api.integrations.Core.UploadFile({ file });
    return uploaded.file_url;
  } catch (e) {
    logger.error("[Advance] rider PDF failed; sending without the rider:", e);
    return null;
  }
}
