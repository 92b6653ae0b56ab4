// One show's advance: its progress over the three categories, a card per category with its
// send and conversation, and the show's own threads.
import { Button, useConfirm } from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { deleteRow, rowsOf, type AdvanceData } from "../data";
import {
  CATEGORIES,
  CATEGORY_INFO,
  isSentOrBeyond,
  isSubmittedOrBeyond,
  type CategoryStatus,
  type Row,
} from "../model";
import type { useAdvanceSending } from "../useAdvanceSending";
import { CategoryCard } from "./CategoryCard";

const logger = createLogger("advance");

const longDate = (d: string) =>
  new Date(`${d.slice(0, 10)}T00:00:00`).toLocaleDateString("en-GB", {
    weekday: "long",
    day: "numeric",
    month: "long",
    year: "numeric",
  });

/** Which conversation is open beside the show, and the text it starts with. */
export interface OpenConversation {
  showId: string;
  category: string;
  prefill: string | null;
}

/** A thread the user started outside the three categories. */
function CustomThreadCard({
  thread: x,
  requests,
  light,
  editor,
  onConversation,
  onDelete,
}: {
  thread: Row;
  requests: Row[];
  light: boolean;
  editor: boolean;
  onConversation: () => void;
  onDelete: () => void;
}) {
  const req = requests.find((r) => r.id === x.advance_request_id);
  const copies = (() => {
    try {
      return (
        (JSON.parse(String(req?.cc_emails ?? "null")) as string[] | null) ?? []
      );
    } catch {
      return [];
    }
  })();
  return (
    <article
      aria-label={`${String(x.title)} thread`}
      className="rounded-lg border p-3"
      style={{
        borderLeft: `4px solid ${light ? CATEGORY_INFO.custom.light : CATEGORY_INFO.custom.dark}`,
      }}
    >
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <div className="font-semibold">{String(x.title)}</div>
          <div className="text-xs text-slate-500">Custom thread</div>
        </div>
        <span className="rounded-full border px-2 text-xs">Thread</span>
        <Button size="sm" variant="outline" onClick={onConversation}>
          Conversation
        </Button>
        {editor && (
          <Button
            size="sm"
            variant="outline"
            aria-label="Delete thread"
            onClick={onDelete}
          >
            Delete
          </Button>
        )}
      </div>
      <div className="mt-2 text-sm">To: {String(x.recipient_email ?? "")}</div>
      {copies.length > 0 && (
        <div className="text-sm">CC: {copies.join(", ")}</div>
      )}
      <div className="text-xs text-slate-500">
        Use the Conversation panel to reply or add more recipients.
      </div>
    </article>
  );
}

export function ShowAdvance({
  tourId,
  show,
  data: d,
  light,
  editor,
  statusOf,
  sending,
  hasRiderPacks,
  copiedDay,
  setCopiedDay,
  panel,
  setPanel,
  fullScreen,
  onNewThread,
  reload,
}: {
  tourId: string;
  show: Row;
  data: AdvanceData;
  light: boolean;
  editor: boolean;
  statusOf: (showId: string, category: string) => CategoryStatus;
  sending: ReturnType<typeof useAdvanceSending>;
  hasRiderPacks: boolean;
  /** The day each card last copied its answers to, kept by the page. */
  copiedDay: Record<string, string>;
  setCopiedDay: (
    update: (m: Record<string, string>) => Record<string, string>,
  ) => void;
  panel: OpenConversation | null;
  setPanel: (
    update:
      | OpenConversation
      | null
      | ((p: OpenConversation | null) => OpenConversation | null),
  ) => void;
  fullScreen: boolean;
  onNewThread: () => void;
  reload: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const {
    sendingKey,
    cardFiles,
    setCardFiles,
    riderTicked,
    setRiderTicked,
    sendAdvance,
    sendRemaining,
  } = sending;
  const deleteThread = async (thread: Row) => {
    const ok = await confirm({
      title: `Delete "${String(thread.title || "this thread")}"?`,
      message:
        "This removes the thread and every message in it. It cannot be undone.",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    if (
      panel &&
      panel.category === thread.category &&
      panel.showId === thread.venue_id
    )
      setPanel(null);
    try {
      const messages = (
        await rowsOf("advance_email_messages", { thread_id: thread.id })
      ).slice(0, 500);
      for (const m of messages)
        await deleteRow("advance_email_messages", m.id).catch((e) =>
          logger.error("[Advance] deleting a message failed:", e),
        );
      await deleteRow("advance_email_threads", thread.id);
      if (thread.advance_request_id)
        await deleteRow("advance_requests", String(thread.advance_request_id));
      await reload();
    } catch (e) {
      window.alert(
        `Failed to delete thread: ${messageOf(e) || "Unknown error"}`,
      );
    }
  };

  const customThreads = d.threads
    .filter(
      (x) =>
        x.venue_id === show.id &&
        String(x.category ?? "").startsWith("custom_") &&
        x.title,
    )
    .sort((a, b) =>
      String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")),
    );
  const statuses = CATEGORIES.map((c) => statusOf(show.id, c));
  const sentCount = statuses.filter(isSentOrBeyond).length;
  const queuedCount = statuses.filter((s) => s === "Queued").length;
  const handedOver = sentCount + queuedCount;
  const submittedCount = statuses.filter(isSubmittedOrBeyond).length;
  return (
    <section
      className={`flex-1 space-y-3 ${fullScreen ? "hidden" : ""}`}
      aria-label="Show"
    >
      <div>
        <h2 className="text-lg font-bold">{String(show.name)}</h2>
        <div className="text-sm">
          {String(show.city ?? "")} · {longDate(String(show.date))}
        </div>
        <div className="mt-2 flex h-2 w-64 overflow-hidden rounded bg-slate-300">
          <div
            className="bg-green-500"
            style={{ width: `${(submittedCount / 3) * 100}%` }}
          />
          <div
            className="bg-amber-500"
            style={{
              width: `${((sentCount - submittedCount) / 3) * 100}%`,
            }}
          />
        </div>
        <div className="text-sm" data-testid="advance-progress">
          {sentCount} / 3 sent ·{" "}
          {queuedCount > 0 ? `${queuedCount} queued · ` : ""}
          {submittedCount} submitted
        </div>
        {editor && (
          <Button
            size="sm"
            variant="outline"
            className="mr-2 mt-2"
            onClick={onNewThread}
          >
            New thread
          </Button>
        )}
        {handedOver < 3 && editor && (
          <Button
            size="sm"
            variant="outline"
            className="mt-2"
            onClick={() => sendRemaining(show)}
          >
            {handedOver === 0
              ? "Send all (3)"
              : `Send remaining (${3 - handedOver})`}
          </Button>
        )}
      </div>
      {CATEGORIES.map((c) => {
        const key = `${show.id}-${c}`;
        return (
          <CategoryCard
            key={key}
            tourId={tourId}
            show={show}
            category={c}
            info={CATEGORY_INFO[c]}
            light={light}
            status={statusOf(show.id, c)}
            data={d}
            canEdit={editor}
            hasRiderPacks={hasRiderPacks}
            riderTicked={!!riderTicked[key]}
            onRiderTicked={(v) => setRiderTicked((r) => ({ ...r, [key]: v }))}
            files={cardFiles[key] ?? []}
            onFiles={(f) => setCardFiles((m) => ({ ...m, [key]: f }))}
            sending={sendingKey === key}
            onSend={() => sendAdvance(show, c)}
            onContactsSaved={() => void reload()}
            onConversation={(prefill) =>
              setPanel((p) =>
                p && p.showId === show.id && p.category === c && !prefill
                  ? null
                  : {
                      showId: show.id,
                      category: c,
                      prefill: prefill ?? null,
                    },
              )
            }
            copiedDay={copiedDay[key] ?? null}
            onCopied={(day) => setCopiedDay((m) => ({ ...m, [key]: day }))}
          />
        );
      })}
      {customThreads.map((x) => (
        <CustomThreadCard
          key={x.id}
          thread={x}
          requests={d.requests}
          light={light}
          editor={editor}
          onConversation={() =>
            setPanel({
              showId: show.id,
              category: String(x.category),
              prefill: null,
            })
          }
          onDelete={() => deleteThread(x)}
        />
      ))}
    </section>
  );
}
