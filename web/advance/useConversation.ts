// The records of one show's category in the advance conversation: its requests, the venue's
// answers and messages, the e-mail threads, kept fresh by the live feed and by pulling replies
// from the mailbox every 15 s and whenever the page is seen again.
import { useCallback, useEffect, useState } from "react";
import { toast } from "../kit";
import { api } from "../sync";
import { messageOf } from "../data/logger";
import { functionErrorText, rowsOf } from "./data";
import { loudSyncFailure, syncNotice, type Row } from "./model";

export function useConversation(tourId: string, show: Row, category: string) {
  const [requests, setRequests] = useState<Row[]>([]);
  const [responses, setResponses] = useState<Row[]>([]);
  const [venueMessages, setVenueMessages] = useState<Row[]>([]);
  const [threads, setThreads] = useState<Row[]>([]);
  const [messages, setMessages] = useState<Row[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [dayFiles, setDayFiles] = useState<Set<string>>(new Set());

  const load = useCallback(async () => {
    const reqs = (await rowsOf("advance_requests", { tour_id: tourId })).filter(
      (r) => r.venue_id === show.id && r.category === category,
    );
    const [resp, thr, saved] = await Promise.all([
      rowsOf("advance_responses", { tour_id: tourId }),
      rowsOf("advance_email_threads", { tour_id: tourId }),
      rowsOf("quelvar_attachments", { venue_id: show.id }).catch(() => []),
    ]);
    setDayFiles(
      (was) => new Set([...was, ...saved.map((a) => String(a.file_url ?? ""))]),
    );
    const ids = thr.map((t) => t.id);
    const requestIds = reqs.map((r) => r.id);
    const [msgs, fromVenue] = await Promise.all([
      ids.length
        ? api.remote
            .rows("advance_email_messages", {
              match: { thread_id: ids },
              order: { column: "sent_at", ascending: true },
            })
            .then((r) => (r.data ?? []) as Row[])
        : [],
      requestIds.length
        ? api.remote
            .rows("advance_messages", {
              match: { advance_request_id: requestIds },
              order: { column: "created_at", ascending: true },
            })
            .then((r) => (r.data ?? []) as Row[])
        : [],
    ]);
    setRequests(reqs);
    setVenueMessages(fromVenue);
    setResponses(resp);
    setThreads(thr);
    setMessages(msgs);
    setSelected((s) => s ?? reqs[0]?.id ?? null);
  }, [tourId, show.id, category]);

  useEffect(() => {
    void load();
    return api.feeds.open(`advance-messages-${tourId}`, [
      {
        table: "advance_email_messages",
        event: "INSERT",
        onChange: () => void load(),
      },
    ]);
  }, [load, tourId]);

  // Replies are pulled in from the mailbox every 15 s and whenever the page is seen again.
  const threadIds = threads.map((t) => t.id).join(",");
  const pullReplies = useCallback(
    async (ids: string[]) => {
      const { data, error } = await api.functions.invoke(
        "sync-inbound-emails",
        { thread_ids: ids },
      );
      if (error) throw new Error(await functionErrorText(error));
      await load();
      return (data ?? {}) as Record<string, unknown>;
    },
    [load],
  );
  useEffect(() => {
    if (!threadIds) return;
    const told = new Set<string>();
    const pull = async () => {
      try {
        const data = await pullReplies(threadIds.split(","));
        const notice = syncNotice(data);
        // One notice per reason while the panel is open, not one every 15 s.
        if (notice && !told.has(notice.title)) {
          told.add(notice.title);
          toast(notice);
        }
      } catch (e) {
        const message = messageOf(e);
        if (loudSyncFailure(message))
          toast({
            title: "Failed to sync replies",
            description: message,
            variant: "destructive",
          });
      }
    };
    const timer = window.setInterval(() => void pull(), 15_000);
    const seen = () => {
      if (document.visibilityState === "visible") void pull();
    };
    document.addEventListener("visibilitychange", seen);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", seen);
    };
  }, [threadIds, pullReplies]);

  return {
    requests,
    responses,
    venueMessages,
    threads,
    messages,
    setMessages,
    selected,
    setSelected,
    dayFiles,
    setDayFiles,
    load,
    pullReplies,
  };
}
