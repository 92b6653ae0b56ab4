import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import {
  Check,
  Maximize2,
  Minimize2,
  Paperclip,
  RefreshCw,
  X,
} from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  RichTextDisplay,
  NO_REPLY_EMAIL,
  RichTextEditor,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import { api } from "../../sync";
import { messageOf } from "../../data/logger";
import { mailboxSender, sendThreadMessage } from "../data";
import {
  PANEL_WIDTH_KEY,
  REPLY_FILE_TYPES,
  clampPanelWidth,
  fileSize,
  messageTime,
  panelTitle,
  requestTime,
  safeHref,
  senderTint,
  storedPanelWidth,
  syncNotice,
  type Row,
} from "../model";
import { useQueryClient } from "@tanstack/react-query";
import {
  copiedAlert,
  copyResponse,
  refreshCopiedDay,
  type CopyAnswer,
} from "../copy";
import { useConversation } from "../useConversation";
import { AttachmentLightbox, type ViewedFile } from "./AttachmentLightbox";
import { openStoredAttachment, StoredFileLink } from "./StoredFileLink";

const plain = (html: string) =>
  html
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .trim();

type ReplyFile = { filename: string; url: string; size: number };
type MailFile = {
  filename?: string;
  url?: string;
  size?: number;
  source?: string;
};

const savedWidth = () =>
  storedPanelWidth(localStorage.getItem(PANEL_WIDTH_KEY));

const filesOf = (value: unknown): MailFile[] => {
  if (Array.isArray(value)) return value as MailFile[];
  if (typeof value !== "string" || !value) return [];
  try {
    const list: unknown = JSON.parse(value);
    return Array.isArray(list) ? (list as MailFile[]) : [];
  } catch {
    return [];
  }
};

/** The addresses copied on a thread, other than the user and the request's recipient. */
function threadCopies(
  request: Row,
  threadMessages: Row[],
  myEmail: string | undefined,
): string[] {
  const mine = String(myEmail ?? "").toLowerCase();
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
  return [...found];
}

/** Pulling the thread's replies from the mailbox at once, when the user asks. */
function useSyncNow(
  thread: Row | null,
  pullReplies: (ids: string[]) => Promise<Record<string, unknown>>,
) {
  const [pulling, setPulling] = useState(false);
  const syncNow = async () => {
    if (!thread) return;
    setPulling(true);
    try {
      const notice = syncNotice(await pullReplies([thread.id]));
      if (notice) toast(notice);
    } catch (e) {
      toast({
        title: "Failed to sync replies",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setPulling(false);
    }
  };
  return { pulling, syncNow };
}

/** The panel's title, full screen and close. */
function PanelHeader({
  title,
  fullScreen,
  onFullScreen,
  onClose,
}: {
  title: string;
  fullScreen: boolean;
  onFullScreen: () => void;
  onClose: () => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <div className="flex-1 font-semibold" data-testid="panel-title">
        {title}
      </div>
      <button
        type="button"
        aria-label={fullScreen ? "Exit full screen" : "Full screen"}
        title={fullScreen ? "Exit full screen" : "Full screen"}
        onClick={onFullScreen}
      >
        {fullScreen ? (
          <Minimize2 className="h-4 w-4" />
        ) : (
          <Maximize2 className="h-4 w-4" />
        )}
      </button>
      <button type="button" aria-label="Close thread" onClick={onClose}>
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

/** The panel's width, dragged by its left edge: wider to the left, saved when let go. */
function usePanelWidth() {
  const [width, setWidth] = useState(savedWidth);
  const startResize = (e: React.PointerEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = width;
    let latest = startWidth;
    const move = (ev: PointerEvent) => {
      latest = clampPanelWidth(startWidth + startX - ev.clientX);
      setWidth(latest);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      localStorage.setItem(PANEL_WIDTH_KEY, String(latest));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return { width, startResize };
}

/**
 * Copying the venue's answer to the day sheet: when no day matches, the user picks one; when
 * the day already holds values, the user confirms replacing them.
 */
function useCopyToDay(
  tourId: string,
  response: Row | null,
  onCopied: () => void,
) {
  const confirm = useConfirm();
  const qc = useQueryClient();
  const [copying, setCopying] = useState(false);
  const [choice, setChoice] = useState<Extract<
    CopyAnswer,
    { needs_manual_selection: true }
  > | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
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

  return { copying, copied, choice, setChoice, copy };
}

/** The requests, answers and e-mail thread of one show and category. */
export function ConversationPanel({
  tourId,
  show,
  category,
  light,
  canEdit,
  user,
  prefill,
  fullScreen,
  onFullScreen,
  onClose,
  onCopied,
}: {
  tourId: string;
  show: Row;
  category: string;
  light: boolean;
  canEdit: boolean;
  user: { id?: string; email?: string; name?: string; full_name?: string };
  prefill: string | null;
  fullScreen: boolean;
  onFullScreen: () => void;
  onClose: () => void;
  onCopied: () => void;
}) {
  const [viewed, setViewed] = useState<ViewedFile | null>(null);
  const [text, setText] = useState(prefill ?? "");
  const [cc, setCc] = useState("");
  const [ccShown, setCcShown] = useState(false);
  const [sending, setSending] = useState(false);
  const [failed, setFailed] = useState(false);
  const [files, setFiles] = useState<ReplyFile[]>([]);
  const [uploading, setUploading] = useState(false);
  const [tab, setTab] = useState("response");
  const { width, startResize } = usePanelWidth();
  // undefined while the check runs; null when no mailbox is connected.
  const [mailbox, setMailbox] = useState<string | null | undefined>(undefined);

  useEffect(() => {
    let alive = true;
    void mailboxSender().then((m) => alive && setMailbox(m));
    return () => {
      alive = false;
    };
  }, []);

  const {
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
  } = useConversation(tourId, show, category);

  const request = requests.find((r) => r.id === selected) ?? null;
  const thread = threads.find((t) => t.advance_request_id === selected) ?? null;
  const { pulling, syncNow } = useSyncNow(thread, pullReplies);
  // A free thread is titled by its own name.
  const titled = threads.find(
    (t) => t.venue_id === show.id && t.category === category && t.title,
  );
  const threadMessages = thread
    ? messages.filter((m) => m.thread_id === thread.id)
    : [];
  const response =
    responses.find((r) => r.advance_request_id === selected) ?? null;
  const { copying, copied, choice, setChoice, copy } = useCopyToDay(
    tourId,
    response,
    onCopied,
  );

  useEffect(() => {
    if (!request) return;
    const found = threadCopies(request, threadMessages, user.email);
    if (found.length) {
      setCc(found.join(", "));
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
      attachments: files,
      subject: "Advance Form",
      sent_at: new Date().toISOString(),
    };
    const before = messages;
    setMessages([...messages, optimistic]);
    try {
      await sendThreadMessage(
        {
          thread_id: thread?.id ?? null,
          recipient_email: request.recipient_email,
          cc_emails: cc
            .split(",")
            .map((s) => s.trim())
            .filter((s) => s.includes("@")),
          subject:
            String(thread?.subject ?? "") ||
            `Re: Advance Form - ${String(show.name ?? "")}`,
          message_body: text,
          attachments: files,
          advance_request_id: request.id,
          tour_id: tourId,
          venue_id: show.id,
          category: String(request.category || category || "general"),
        },
        // A send before the connection check answered asks it itself.
        mailbox === undefined ? await mailboxSender() : mailbox,
        user,
      );
      setText("");
      setCc("");
      setFiles([]);
      await load();
    } catch (e) {
      setMessages(before);
      setFailed(true);
      window.alert(`❌ ${messageOf(e) || "Failed to send message"}`);
    } finally {
      setSending(false);
    }
  };

  const saveToDay = async (f: MailFile) => {
    const fileName = f.filename || "Attachment";
    try {
      await api.entities.QuelvarAttachment.create({
        tour_id: tourId,
        venue_id: show.id,
        file_name: fileName,
        file_url: f.url,
        uploaded_by: user.id,
        visible_to: [],
      });
      setDayFiles((was) => new Set([...was, String(f.url)]));
      toast({ title: "Saved to day sheet files", description: fileName });
    } catch (e) {
      toast({
        title: "Failed to save to day sheet",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  return (
    <aside
      aria-label="Conversation"
      style={fullScreen ? undefined : { width }}
      className={`relative space-y-3 rounded-lg border p-3 ${fullScreen ? "flex-1" : "shrink-0"} ${light ? "bg-white" : "bg-slate-900"}`}
    >
      {!fullScreen && (
        <div
          role="separator"
          aria-orientation="vertical"
          aria-label="Drag to resize"
          title="Drag to resize"
          onPointerDown={startResize}
          className="absolute inset-y-0 -left-1 w-2 cursor-col-resize hover:bg-blue-400/40"
        />
      )}
      <PanelHeader
        title={panelTitle(
          category,
          titled ? String(titled.title) : null,
          String(show.name ?? ""),
        )}
        fullScreen={fullScreen}
        onFullScreen={onFullScreen}
        onClose={onClose}
      />
      {requests.length === 0 && (
        <p className="text-sm">No advance forms have been sent yet</p>
      )}
      <RequestList
        requests={requests}
        responses={responses}
        venueMessages={venueMessages}
        selected={selected}
        setSelected={setSelected}
      />
      {request && (
        <Tabs value={tab} onValueChange={setTab} className="space-y-2">
          <TabsList>
            <TabsTrigger value="response">Response</TabsTrigger>
            <TabsTrigger value="conversation">
              Conversation ({threadMessages.length})
            </TabsTrigger>
          </TabsList>
          <TabsContent value="response">
            <ResponseView
              tourId={tourId}
              show={show}
              response={response}
              venueMessages={venueMessages.filter(
                (m) => m.advance_request_id === request.id,
              )}
              onView={setViewed}
              canEdit={canEdit}
              copying={copying}
              onCopy={() => void copy()}
              copied={copied}
            />
          </TabsContent>
          <TabsContent value="conversation" className="space-y-2">
            {mailbox === null && (
              <div
                className="rounded border border-amber-400 p-2 text-xs"
                data-testid="mailbox-warning"
              >
                Email not connected — Messages will be sent from{" "}
                {NO_REPLY_EMAIL} and replies may not sync.{" "}
                <Link to="/profile">Connect email</Link> to enable true
                conversations.
              </div>
            )}
            {typeof mailbox === "string" && thread && (
              <button
                type="button"
                className="inline-flex items-center gap-1 text-xs underline"
                title="Sync now"
                disabled={pulling}
                onClick={() => void syncNow()}
              >
                <RefreshCw className="h-3 w-3" />
                {pulling ? "Syncing…" : "Sync now"}
              </button>
            )}
            <div className="space-y-2" data-testid="thread-messages">
              {threadMessages.length === 0 && (
                <p className="text-sm">
                  Start a conversation with {String(request.recipient_email)}
                </p>
              )}
              {threadMessages.map((m) => (
                <ThreadMessage
                  key={m.id}
                  message={m}
                  light={light}
                  savedToDay={(url) => dayFiles.has(url)}
                  onSaveToDay={(f) => void saveToDay(f)}
                />
              ))}
            </div>
            {canEdit && (
              <ReplyForm
                tourId={tourId}
                request={request}
                threaded={threadMessages.length > 0}
                mailbox={mailbox}
                draft={{
                  text,
                  setText,
                  cc,
                  setCc,
                  ccShown,
                  setCcShown,
                  files,
                  setFiles,
                }}
                uploading={uploading}
                setUploading={setUploading}
                sending={sending}
                failed={failed}
                onSend={() => send()}
              />
            )}
          </TabsContent>
        </Tabs>
      )}
      <AttachmentLightbox file={viewed} onClose={() => setViewed(null)} />
      <DayChoiceDialog
        choice={choice}
        onClose={() => setChoice(null)}
        onSelect={(dayId) => {
          setChoice(null);
          void copy(false, dayId);
        }}
      />
    </aside>
  );
}

/** One message of the e-mail thread; the venue's attachments open or go to the day sheet. */
function ThreadMessage({
  message: m,
  light,
  savedToDay,
  onSaveToDay,
}: {
  message: Row;
  light: boolean;
  savedToDay: (url: string) => boolean;
  onSaveToDay: (file: MailFile) => void;
}) {
  const outbound = m.direction === "outbound";
  const tint = outbound
    ? undefined
    : senderTint(String(m.sender_email ?? m.from_email ?? ""), light);
  return (
    <div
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
          : String(m.sender_email ?? m.from_email ?? "").split("@")[0]}{" "}
        · {messageTime(m.sent_at)}
      </div>
      {outbound ? (
        <RichTextDisplay content={String(m.body ?? "")} />
      ) : (
        <div className="whitespace-pre-wrap">{String(m.body ?? "")}</div>
      )}
      {filesOf(m.attachments).map((f, i) =>
        outbound ? (
          <StoredFileLink key={i} className="block underline" url={f.url}>
            {f.filename ?? "Attachment"}
          </StoredFileLink>
        ) : (
          <DropdownMenu key={i}>
            <DropdownMenuTrigger className="block text-left underline">
              {f.filename ?? "Attachment"}
              {f.size ? ` (${fileSize(f.size)})` : ""}
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuItem
                onSelect={() => void openStoredAttachment(String(f.url))}
              >
                Open attachment
              </DropdownMenuItem>
              {savedToDay(String(f.url)) ? (
                <DropdownMenuItem disabled>Saved to day sheet</DropdownMenuItem>
              ) : (
                <DropdownMenuItem onSelect={() => onSaveToDay(f)}>
                  Save to day sheet
                </DropdownMenuItem>
              )}
            </DropdownMenuContent>
          </DropdownMenu>
        ),
      )}
    </div>
  );
}

/** Which day sheet an answer goes to, when no day matched it. */
function DayChoiceDialog({
  choice,
  onClose,
  onSelect,
}: {
  choice: Extract<CopyAnswer, { needs_manual_selection: true }> | null;
  onClose: () => void;
  onSelect: (dayId: string) => void;
}) {
  return (
    <Dialog open={!!choice} onOpenChange={(o) => !o && onClose()}>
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
            <Button size="sm" onClick={() => onSelect(d.id)}>
              Select
            </Button>
          </div>
        ))}
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
      </DialogContent>
    </Dialog>
  );
}

/** The requests sent for this category, each with its answer and the venue's files marked. */
function RequestList({
  requests,
  responses,
  venueMessages,
  selected,
  setSelected,
}: {
  requests: Row[];
  responses: Row[];
  venueMessages: Row[];
  selected: string | null;
  setSelected: (id: string | null) => void;
}) {
  const venueFiles = (requestId: string) =>
    venueMessages
      .filter((m) => m.advance_request_id === requestId)
      .reduce((n, m) => n + filesOf(m.attachments).length, 0);
  return (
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
              {String(r.recipient_email)} · Sent {requestTime(r.sent_at)}
              {venueFiles(r.id) > 0 && (
                <span
                  className="ml-1 rounded-full bg-blue-600 px-1.5 text-xs text-white"
                  title={`${venueFiles(r.id)} attachment${venueFiles(r.id) === 1 ? "" : "s"} from the venue`}
                >
                  {venueFiles(r.id)}
                </span>
              )}
              {done && " · Completed"}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

/** The venue's answers to the form, its messages, and copying the answers to the day sheet. */
function ResponseView({
  tourId,
  show,
  response,
  venueMessages,
  onView,
  canEdit,
  copying,
  onCopy,
  copied,
}: {
  tourId: string;
  show: Row;
  response: Row | null;
  /** The venue's messages with the selected request. */
  venueMessages: Row[];
  onView: (file: ViewedFile) => void;
  canEdit: boolean;
  copying: boolean;
  onCopy: () => void;
  /** The day the answers were copied to, once they were. */
  copied: string | null;
}) {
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
    <>
      {response ? (
        <div className="space-y-1 text-sm" data-testid="panel-response">
          <div className="text-xs">
            Submitted {requestTime(response.submitted_at)}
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
          <VenueMessages messages={venueMessages} onView={onView} />
          {canEdit && (
            <Button size="sm" disabled={copying} onClick={onCopy}>
              {copying ? "Analyzing..." : "Copy to Day Sheet"}
            </Button>
          )}
          {copied && (
            <Link
              className="block underline"
              to={`/quelvar-tour?id=${encodeURIComponent(tourId)}&venueId=${encodeURIComponent(copied)}&date=${encodeURIComponent(String(show.date ?? ""))}`}
            >
              View Updated Day
            </Link>
          )}
        </div>
      ) : (
        <p className="text-sm">
          No response yet — the promoter hasn't submitted the form.
        </p>
      )}
    </>
  );
}

/** The reply to the venue: CC, the message, its files, and where it is sent from. */
function ReplyForm({
  tourId,
  request,
  threaded,
  mailbox,
  draft,
  uploading,
  setUploading,
  sending,
  failed,
  onSend,
}: {
  tourId: string;
  request: Row;
  /** Whether the thread has messages the reply follows. */
  threaded: boolean;
  mailbox: string | null | undefined;
  /** The reply being written, kept by the panel while its tabs change. */
  draft: {
    text: string;
    setText: (text: string) => void;
    cc: string;
    setCc: (cc: string) => void;
    ccShown: boolean;
    setCcShown: (shown: boolean) => void;
    files: ReplyFile[];
    setFiles: (update: (files: ReplyFile[]) => ReplyFile[]) => void;
  };
  uploading: boolean;
  setUploading: (uploading: boolean) => void;
  sending: boolean;
  failed: boolean;
  onSend: () => void;
}) {
  const { text, setText, cc, setCc, ccShown, setCcShown, files, setFiles } =
    draft;
  const clip = useRef<HTMLInputElement>(null);
  const attach = async (chosen: File[]) => {
    setUploading(true);
    const added: ReplyFile[] = [];
    for (const file of chosen) {
      const ext = file.name.includes(".")
        ? file.name.split(".").pop()!.toLowerCase()
        : "bin";
      const path = `advance-attachments/${tourId}/${crypto.randomUUID()}.${ext}`;
      const { error } = await api.storage.upload("attachments", path, file, {
        contentType: file.type || undefined,
      });
      if (error) {
        toast({
          title: "Failed to upload attachment",
          description: `${file.name}: ${error.message}`,
          variant: "destructive",
        });
        continue;
      }
      added.push({
        filename: file.name,
        url: api.storage.publicUrl("attachments", path),
        size: file.size,
      });
    }
    setFiles((f) => [...f, ...added]);
    setUploading(false);
  };

  return (
    <div className="space-y-2">
      <div className="text-xs">Send to: {String(request.recipient_email)}</div>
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
        advanced
      />
      {files.map((f) => (
        <div key={f.url} className="flex items-center gap-1 text-xs">
          <span className="flex-1 truncate">{f.filename}</span>
          <button
            type="button"
            aria-label={`Remove ${f.filename}`}
            onClick={() =>
              setFiles((all) => all.filter((x) => x.url !== f.url))
            }
          >
            <X className="h-3 w-3" />
          </button>
        </div>
      ))}
      <div className="text-xs">
        {threaded
          ? "Reply will be threaded with original email"
          : "This will start a new conversation"}
      </div>
      {mailbox && <div className="text-xs">From: {mailbox}</div>}
      <div className="flex items-center gap-2">
        <input
          ref={clip}
          type="file"
          multiple
          hidden
          accept={REPLY_FILE_TYPES}
          data-testid="reply-files"
          onChange={(e) => {
            const chosen = [...(e.target.files ?? [])];
            e.target.value = "";
            if (chosen.length) void attach(chosen);
          }}
        />
        <button
          type="button"
          aria-label="Attach files"
          title="Attach files"
          disabled={uploading}
          onClick={() => clip.current?.click()}
        >
          <Paperclip className="h-4 w-4" />
        </button>
        <Button
          size="sm"
          disabled={sending || uploading || !plain(text)}
          onClick={onSend}
        >
          {sending ? "Sending..." : "Send"}
        </Button>
      </div>
      {failed && (
        <p className="text-xs text-red-500">
          Failed to send. Please try again.
        </p>
      )}
    </div>
  );
}

/** What the venue wrote with its form: text, pasted links and uploaded files. */
function VenueMessages({
  messages,
  onView,
}: {
  messages: Row[];
  onView: (file: ViewedFile) => void;
}) {
  if (messages.length === 0) return null;
  return (
    <div className="space-y-2 pt-2" data-testid="venue-messages">
      <div className="font-semibold">Messages from Venue</div>
      {messages.map((m) => (
        <div key={m.id} className="space-y-1 rounded border p-2">
          {m.message ? (
            <div className="whitespace-pre-wrap">{String(m.message)}</div>
          ) : null}
          {filesOf(m.attachments).map((f, i) => {
            const label = `${f.filename || "Attachment"}${f.size ? ` (${fileSize(f.size)})` : ""}`;
            return f.source === "link" ? (
              <a
                key={i}
                className="block underline"
                href={safeHref(f.url)}
                target="_blank"
                rel="noreferrer noopener"
              >
                {label}
              </a>
            ) : (
              <button
                key={i}
                type="button"
                className="block text-left underline"
                disabled={!safeHref(f.url)}
                onClick={() =>
                  onView({ filename: f.filename, url: String(f.url) })
                }
              >
                {label}
              </button>
            );
          })}
          <div className="text-xs opacity-70">
            {String(m.sender_email || "Venue")} • {requestTime(m.created_at)}
          </div>
        </div>
      ))}
    </div>
  );
}
