// Sending a show's advance requests: one category after the user confirms, or every category
// still to go, with the files and tour rider each card adds, and what the user is told after.
import { useState } from "react";
import { useConfirm } from "../kit";
import { createLogger, messageOf } from "../data/logger";
import { rowsOf } from "./data";
import {
  CATEGORIES,
  capitalise,
  isCategory,
  isHandedOver,
  splitAddresses,
  type CategoryStatus,
  type Row,
} from "./model";
import {
  recipientsProblem,
  riderAttachmentUrl,
  sendCategory,
  sendConfirmMessage,
  sentAlert,
  type CardFile,
  type SendOutcome,
} from "./send";

const logger = createLogger("advance");
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function useAdvanceSending({
  tourId,
  tour,
  user: me,
  packs,
  templateOf,
  statusOf,
  reload,
}: {
  tourId: string;
  /** Null while the page loads; sends start only once it shows the tour. */
  tour: Row | null;
  user: { id?: string; email?: string; name?: string; full_name?: string };
  packs: Row[] | undefined;
  templateOf: (category: string) => Row | null;
  statusOf: (showId: string, category: string) => CategoryStatus;
  reload: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const t = tour as Row;
  const [error, setError] = useState<string | null>(null);
  const [sendingKey, setSendingKey] = useState<string | null>(null);
  const [cardFiles, setCardFiles] = useState<Record<string, CardFile[]>>({});
  const [riderTicked, setRiderTicked] = useState<Record<string, boolean>>({});

  const freshGroups = async () => {
    (document.activeElement as HTMLElement | null)?.blur?.();
    await wait(250);
    return rowsOf("advance_contact_groups", { tour_id: tourId });
  };

  // The template's chosen rider wins; else the card's "Tour rider" box takes the first pack.
  const riderFor = async (
    key: string,
    template: Row | null,
  ): Promise<string | null> => {
    const all = packs ?? [];
    const pack =
      template?.attach_rider === true
        ? (all.find((p) => p.id === template.rider_id) ?? null)
        : riderTicked[key]
          ? all[0]
          : null;
    return pack ? riderAttachmentUrl(pack, t) : null;
  };

  /** Sends one category of one show; answers the outcomes, or null when nothing was sent. */
  const sendOne = async (
    show: Row,
    category: string,
    groups: Row[],
    ask: boolean,
  ): Promise<SendOutcome[] | null> => {
    const group = groups.find((g) => g.venue_id === show.id);
    const toText = String(group?.[`${category}_contacts`] ?? "");
    const problem = recipientsProblem(toText);
    if (problem) {
      if (ask) setError(problem);
      return null;
    }
    const to = splitAddresses(toText);
    const cc = splitAddresses(String(group?.[`${category}_cc_contacts`] ?? ""));
    if (
      ask &&
      !(await confirm({
        title: "Send Advance",
        message: sendConfirmMessage(to, cc),
        confirmText: "Send",
        cancelText: "Cancel",
        destructive: false,
      }))
    )
      return null;
    const key = `${show.id}-${category}`;
    const template = templateOf(category);
    return sendCategory(
      {
        tour: t,
        show,
        category,
        template,
        cc: cc.valid,
        attachments: cardFiles[key] ?? [],
        riderUrl: await riderFor(key, template),
        user: me,
      },
      to.valid,
    );
  };

  const sendAdvance = async (show: Row, category: string) => {
    setError(null);
    if (!tourId) return setError("Missing tour ID");
    if (!show.id || !show.date) return setError("Invalid venue data");
    if (!isCategory(category)) return setError(`Invalid category: ${category}`);
    setSendingKey(`${show.id}-${category}`);
    try {
      const groups = await freshGroups();
      const results = await sendOne(show, category, groups, true);
      if (results === null) return;
      await reload();
      reportOutcome(results, groups, show, category);
    } catch (e) {
      setError(messageOf(e) || "Failed to send");
    } finally {
      setSendingKey(null);
    }
  };

  const reportOutcome = (
    results: SendOutcome[],
    groups: Row[],
    show: Row,
    category: string,
  ) => {
    if (results.length === 0) {
      setError(
        "No emails were sent — please check the recipients field and try again.",
      );
      return;
    }
    const ok = results.filter((r) => r.success).length;
    const failed = results.length - ok;
    if (failed === 0) {
      const group = groups.find((g) => g.venue_id === show.id);
      const cc = splitAddresses(
        String(group?.[`${category}_cc_contacts`] ?? ""),
      ).valid;
      window.alert(sentAlert(results, cc.length));
      return;
    }
    setError(`Sent to ${ok} recipients, failed for ${failed}`);
    window.alert(
      `⚠️ Sent to ${ok} recipients, failed for ${failed}\n\nErrors:\n${results
        .filter((r) => !r.success)
        .map((r) => `${r.address}: ${r.error ?? "Failed"}`)
        .join("\n")}`,
    );
  };

  const sendRemaining = async (show: Row) => {
    const groups = await freshGroups();
    const remaining = CATEGORIES.filter((c) => {
      const g = groups.find((x) => x.venue_id === show.id);
      return (
        String(g?.[`${c}_contacts`] ?? "").trim() &&
        !isHandedOver(statusOf(show.id, c))
      );
    });
    if (remaining.length === 0) {
      window.alert(
        "Nothing to send — remaining categories have no contacts, or everything is already sent.",
      );
      return;
    }
    const ok = await confirm({
      title: "Send remaining advances",
      message: `Send ${remaining.length} advance(s) for ${String(show.name)}?\n${remaining
        .map((c) => `• ${capitalise(c)}`)
        .join("\n")}`,
      confirmText: "Send all",
      cancelText: "Cancel",
      destructive: false,
    });
    if (!ok) return;
    const unsent: string[] = [];
    let reason = "";
    for (const c of remaining) {
      setSendingKey(`${show.id}-${c}`);
      try {
        const failed = (await sendOne(show, c, groups, false))?.find(
          (r) => !r.success,
        );
        if (failed) throw new Error(failed.error || "The mail was not sent");
      } catch (e) {
        logger.error(`[Advance] sending ${c} failed:`, e);
        unsent.push(capitalise(c));
        reason ||= messageOf(e);
      }
    }
    setSendingKey(null);
    // What was not sent is said, not only logged.
    if (unsent.length)
      setError(
        `Could not send ${unsent.join(", ")}: ${reason || "unknown error"}`,
      );
    await reload();
  };

  return {
    error,
    setError,
    sendingKey,
    cardFiles,
    setCardFiles,
    riderTicked,
    setRiderTicked,
    sendAdvance,
    sendRemaining,
  };
}
