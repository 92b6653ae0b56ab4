import { useCallback, useEffect, useState } from "react";
import { Check, X } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  RichTextDisplay,
  RichTextEditor,
  useConfirm,
} from "../../app/kit";
import { api } from "../../sync";
import { messageOf } from "../../data/logger";
import { invokeFunction, rowsOf } from "../data";
import {
  CATEGORY_INFO,
  capitalise,
  isCategory,
  safeHref,
  senderTint,
  type Row,
} from "../model";
import { useQueryClient } from "@tanstack/react-query";
import {
  copiedAlert,
  copyResponse,
  refreshCopiedDay,
  type CopyAnswer,
} from "../copy";

const stamp = (iso: unknown) =>
  typeof iso === "string" && iso
    ? new Date(iso).toLocaleString("en-GB", {
        month: "short",
        day: "numeric",
        year: "numeric",
        hour: "2-digit",
        minute: "2-digit",
      })
    : "N/A";

const plain = (html: string) =>
  html
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .trim();

/** The requests, answers and e-mail thread of one show and category. */
export function ConversationPanel({
  tourId,
  show,
  category,
  light,
  canEdit,
  user,
  prefill,
  onClose,
  onCopied,
}: {
  tourId: string;
  show: Row;
  category: string;
  light: boolean;
  canEdit: boolean;
  user: { email?: string; name?: string; full_name?: string };
  prefill: string | null;
  onClose: () => void;
  onCopied: () => void;
}) {
  const [requests, setRequests] = useState<Row[]>([]);
  const [responses, setResponses] = useState<Row[]>([]);
  const [threads, setThreads] = useState<Row[]>([]);
  const [messages, setMessages] = useState<Row[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [text, setText] = useState(prefill ?? "");
  const [cc, setCc] = useState("");
  const [ccShown, setCcShown] = useState(false);
  const [sending, setSending] = useState(false);
  const [failed, setFailed] = useState(false);
  const [choice, setChoice] = useState<Extract<
    CopyAnswer,
    { needs_manual_selection: true }
  > | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const confirm = useConfirm();
  const qc = useQueryClient();
  const [copying, setCopying] = useState(false);

  const load = useCallback(async () => {
    const reqs = (await rowsOf("advance_requests", { tour_id: tourId })).filter(
      (r) => r.venue_id === show.id && r.category === category,
    );
    const [resp, thr] = await Promise.all([
      rowsOf("advance_responses", { tour_id: tourId }),
      rowsOf("advance_email_threads", { tour_id: tourId }),
    ]);
    const ids = thr.map((t) => t.id);
    const msgs = ids.length
      ? (((
          await api.remote.rows("advance_email_messages", {
            match: { thread_id: ids },
            order: { column: "sent_at", ascending: true },
          })
        ).data ?? []) as Row[])
      : [];
    setRequests(reqs);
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

  const request = requests.find((r) => r.id === selected) ?? null;
  const thread = threads.find((t) => t.advance_request_id === selected) ?? null;
  const threadMessages = thread
    ? messages.filter((m) => m.thread_id === thread.id)
    : [];
  const response =
    responses.find((r) => r.advance_request_id === selected) ?? null;

  useEffect(() => {
    if (!request) return;
    const mine = String(user.email ?? "").toLowerCase();
    const to = String(request.recipient_email ?? "").toLowerCase();
    const found = new Set<string>();
    for (const m of threadMessages) {
      let list: unknown = [];
      try {
        list = JSON.parse(String(m.cc_emails ?? "[]"));
      } catch {
        list = [];
      }
      for (const a of Array.isArray(list) ? list : []) {
        const e = String(a).toLowerCase();
        if (e && e !== mine && e !== to) found.add(e);
      }
    }
    if (found.size) {
      setCc([...found].join(", "));
      setCcShown(true);
    }
    // Only when the selected request or its thread's size changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request?.id, threadMessages.length]);

  const send = async () => {
    if (!request) return;
    setSending(true);
    setFailed(false);
    const optimistic: Row = {
      id: `optimistic-${Date.now()}`,
      thread_id: thread?.id ?? "pending",
      direction: "outbound",
      body: text,
      subject: "Advance Form",
      sent_at: new Date().toISOString(),
    };
    const before = messages;
    setMessages([...messages, optimistic]);
    try {
      await invokeFunction("send-threaded-reply", {
        thread_id: thread?.id ?? null,
        recipient_email: request.recipient_email,
        cc_emails: cc
          .split(",")
          .map((s) => s.trim())
          .filter((s) => s.includes("@")),
        subject:
          thread?.subject || `Re: Advance Form - ${String(show.name ?? "")}`,
        message_body: text,
        attachments: [],
        advance_request_id: request.id,
        tour_id: tourId,
        venue_id: show.id,
        category: request.category || category || "general",
        sender_email: user.email,
        sender_name: user.full_name || String(user.email ?? "").split("@")[0],
      });
      setText("");
      setCc("");
      await load();
    } catch (e) {
      setMessages(before);
      setFailed(true);
      window.alert(`❌ ${messageOf(e) || "Failed to send message"}`);
    } finally {
      setSending(false);
    }
  };

  const copy = async (
    confirmOverwrite = false,
    manualDayId: string | null = null,
  ) => {
    if (!response) return;
    setCopying(true);
    try {
      const answer = await copyResponse(
        response.id,
        confirmOverwrite,
        manualDayId,
      );
      if ("needs_manual_selection" in answer) return setChoice(answer);
      if ("needs_confirmation" in answer) {
        const lines = Object.entries(answer.existing_values).map(
          ([f, v]) =>
            `${f.replace(/_/g, " ").toUpperCase()}\nCurrent: ${v.current} → New: ${v.new}`,
        );
        if (
          await confirm({
            title: "Replace Existing Values?",
            message: `The following fields already have values in the Quelvar day sheet:\n\n${lines.join("\n\n")}`,
            confirmText: "Replace Values",
            cancelText: "Cancel",
            destructive: false,
          })
        )
          await copy(true, answer.quelvar_day_id);
        return;
      }
      window.alert(copiedAlert(answer));
      await refreshCopiedDay(qc, tourId, answer.venue_id);
      setCopied(answer.venue_id);
      onCopied();
    } catch (e) {
      window.alert(`❌ ${messageOf(e) || "Failed to copy"}`);
    } finally {
      setCopying(false);
    }
  };

  const name = isCategory(category)
    ? CATEGORY_INFO[category].name
    : capitalise(category);
  let answers: [string, unknown][] = [];
  let unreadable = false;
  try {
    answers = Object.entries(
      JSON.parse(String(response?.response_data ?? "{}")) as object,
    );
  } catch {
    unreadable = true;
  }

  return (
    <aside
      aria-label="Conversation"
      className={`w-96 shrink-0 space-y-3 rounded-lg border p-3 ${light ? "bg-white" : "bg-slate-900"}`}
    >
      <div className="flex items-center gap-2">
        <div className="flex-1 font-semibold">
          {name} advance · {String(show.name ?? "")}
        </div>
        <button type="button" aria-label="Close thread" onClick={onClose}>
          <X className="h-4 w-4" />
        </button>
      </div>
      {requests.length === 0 && (
        <p className="text-sm">No advance forms have been sent yet</p>
      )}
      <ul className="space-y-1">
        {requests.map((r) => {
          const done = responses.some((x) => x.advance_request_id === r.id);
          return (
            <li key={r.id}>
              <button
                type="button"
                aria-pressed={r.id === selected}
                onClick={() => setSelected(r.id === selected ? null : r.id)}
                className={`w-full rounded border p-2 text-left text-sm ${r.id === selected ? "border-blue-500" : ""}`}
              >
                {done && <Check className="mr-1 inline h-3 w-3" />}
                {String(r.recipient_email)} · Sent {stamp(r.sent_at)}
                {done && " · Completed"}
              </button>
            </li>
          );
        })}
      </ul>
      {request && (
        <div className="space-y-2">
          {response ? (
            <div className="space-y-1 text-sm" data-testid="panel-response">
              <div className="text-xs">
                Submitted {stamp(response.submitted_at)}
              </div>
              {unreadable ? (
                <p>Error parsing response</p>
              ) : (
                answers.map(([q, a]) => (
                  <div key={q}>
                    <span className="font-medium">{q}: </span>
                    {typeof a === "string" && a
                      ? a
                      : Array.isArray(a)
                        ? `${a.length} file(s)`
                        : "(No answer)"}
                  </div>
                ))
              )}
              {canEdit && (
                <Button
                  size="sm"
                  disabled={copying}
                  onClick={() => void copy()}
                >
                  {copying ? "Analyzing..." : "Copy to Day Sheet"}
                </Button>
              )}
              {copied && (
                <a
                  className="block underline"
                  href={`#/quelvar-tour?id=${encodeURIComponent(tourId)}&venueId=${encodeURIComponent(copied)}&date=${encodeURIComponent(String(show.date ?? ""))}`}
                >
                  View Updated Day
                </a>
              )}
            </div>
          ) : (
            <p className="text-sm">
              No response yet — the promoter hasn't submitted the form.
            </p>
          )}
          <div className="rounded border border-amber-400 p-2 text-xs">
            Email not connected — Messages will be sent from the tour's sender
            address and replies may not sync.{" "}
            <a href="#/profile">Connect email</a> to enable true conversations.
          </div>
          <div className="space-y-2" data-testid="thread-messages">
            {threadMessages.length === 0 && (
              <p className="text-sm">
                Start a conversation with {String(request.recipient_email)}
              </p>
            )}
            {threadMessages.map((m) => {
              const outbound = m.direction === "outbound";
              const tint = outbound
                ? undefined
                : senderTint(
                    String(m.sender_email ?? m.from_email ?? ""),
                    light,
                  );
              return (
                <div
                  key={m.id}
                  className="rounded border p-2 text-sm"
                  style={
                    tint
                      ? {
                          background: tint.background,
                          borderColor: tint.border,
                          color: tint.text,
                        }
                      : undefined
                  }
                >
                  <div className="text-xs">
                    {outbound
                      ? "You"
                      : String(m.sender_email ?? m.from_email ?? "").split(
                          "@",
                        )[0]}{" "}
                    · {stamp(m.sent_at)}
                  </div>
                  {outbound ? (
                    <RichTextDisplay content={String(m.body ?? "")} />
                  ) : (
                    <div className="whitespace-pre-wrap">
                      {String(m.body ?? "")}
                    </div>
                  )}
                  {(Array.isArray(m.attachments) ? m.attachments : []).map(
                    (f: { filename?: string; url?: string }, i: number) => (
                      <a
                        key={i}
                        className="block underline"
                        href={safeHref(f.url)}
                        target="_blank"
                        rel="noreferrer noopener"
                      >
                        {f.filename ?? "Attachment"}
                      </a>
                    ),
                  )}
                </div>
              );
            })}
          </div>
          {canEdit && (
            <div className="space-y-2">
              <div className="text-xs">
                Send to: {String(request.recipient_email)}
              </div>
              {ccShown ? (
                <div className="flex gap-1">
                  <input
                    aria-label="CC"
                    className="flex-1 rounded border bg-transparent px-2 py-1 text-sm"
                    placeholder="CC recipients, separated by commas"
                    value={cc}
                    onChange={(e) => setCc(e.target.value)}
                  />
                  <button
                    type="button"
                    className="text-xs"
                    onClick={() => setCcShown(false)}
                  >
                    hide
                  </button>
                </div>
              ) : (
                <button
                  type="button"
                  className="text-xs underline"
                  onClick={() => setCcShown(true)}
                >
                  Add CC recipients
                </button>
              )}
              <RichTextEditor
                value={text}
                onChange={setText}
                placeholder="Type your message here…"
              />
              <div className="text-xs">
                {threadMessages.length
                  ? "Reply will be threaded with original email"
                  : "This will start a new conversation"}
              </div>
              <Button
                size="sm"
                disabled={sending || !plain(text)}
                onClick={() => void send()}
              >
                {sending ? "Sending..." : "Send"}
              </Button>
              {failed && (
                <p className="text-xs text-red-500">
                  Failed to send. Please try again.
                </p>
              )}
            </div>
          )}
        </div>
      )}
      <Dialog open={!!choice} onOpenChange={(o) => !o && setChoice(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Select Quelvar Day</DialogTitle>
          </DialogHeader>
          <p>
            No matching day found automatically. Please select which Quelvar day
            to copy this response to:
          </p>
          {choice?.available_days.map((d) => (
            <div key={d.id} className="flex items-center gap-2">
              <div className="flex-1">
                <div>{d.venue_name || "Unnamed Venue"}</div>
                <div className="text-xs">
                  {d.city} • {d.date}
                </div>
              </div>
              <Button
                size="sm"
                onClick={() => {
                  setChoice(null);
                  void copy(false, d.id);
                }}
              >
                Select
              </Button>
            </div>
          ))}
          <Button variant="outline" onClick={() => setChoice(null)}>
            Cancel
          </Button>
        </DialogContent>
      </Dialog>
    </aside>
  );
}
