import { useCallback, useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ChevronLeft, Loader2, Plus, RefreshCw } from "lucide-react";
import {
  Button,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  getTourIdFromUrl,
  getUrlParams,
  normalizeTourIdParam,
  useConfirm,
  useLightMode,
} from "../../kit";
import { api } from "../../sync";
import {
  auth,
  isSuperAdminOrDeveloper,
  useModuleBackUrl,
  useModuleGate,
} from "../../identity";
import { createLogger, messageOf } from "../../data/logger";
import {
  loadAdvanceData,
  loadTemplates,
  riderPacksFor,
  rowsOf,
  type AdvanceData,
} from "../data";
import {
  CATEGORIES,
  CATEGORY_INFO,
  advanceShows,
  capitalise,
  categoryStatus,
  isCategory,
  isHandedOver,
  isSentOrBeyond,
  isSubmittedOrBeyond,
  splitAddresses,
  type Row,
} from "../model";
import {
  recipientsProblem,
  riderAttachmentUrl,
  sendCategory,
  sendConfirmMessage,
  sentAlert,
  sendTestEmail,
  type CardFile,
  type SendOutcome,
} from "../send";
import { CategoryCard } from "../components/CategoryCard";
import { AddShowDialog } from "../components/AddShowDialog";
import { TemplateEditor } from "../components/TemplateEditor";
import { ConversationPanel } from "../components/ConversationPanel";
import { NewThreadDialog } from "../components/NewThreadDialog";
import { BookingTracker } from "../components/BookingTracker";
import { deleteRow } from "../data";

const logger = createLogger("advance");
const EMPTY: AdvanceData = {
  requests: [],
  responses: [],
  groups: [],
  messages: [],
  threads: [],
};
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

const railDate = (d: string) =>
  new Date(`${d.slice(0, 10)}T00:00:00`).toLocaleDateString("en-GB", {
    weekday: "short",
    day: "numeric",
    month: "short",
  });
const longDate = (d: string) =>
  new Date(`${d.slice(0, 10)}T00:00:00`).toLocaleDateString("en-GB", {
    weekday: "long",
    day: "numeric",
    month: "long",
    year: "numeric",
  });

/** The advance page: requests to each show's venue per category, and their answers. */
export default function Advance() {
  const tourId = getTourIdFromUrl() ?? "";
  useEffect(() => normalizeTourIdParam(), []);
  const gate = useModuleGate("advance", tourId);
  const qc = useQueryClient();
  const confirm = useConfirm();
  const light = useLightMode();

  const user = useQuery({
    queryKey: ["advanceMe"],
    queryFn: () => auth.me(),
  });

  const tour = useQuery({
    queryKey: ["advanceTour", tourId],
    enabled: !!tourId,
    queryFn: async () =>
      ((await rowsOf("tours", { id: tourId }))[0] as Row | undefined) ?? null,
  });
  const shows = useQuery({
    queryKey: ["advanceShows", tourId],
    enabled: !!tourId,
    queryFn: async () =>
      advanceShows(await rowsOf("tour_dates", { tour_id: tourId }, "date")),
  });
  const data = useQuery({
    queryKey: ["advanceData", tourId],
    enabled: !!tourId,
    queryFn: () => loadAdvanceData(tourId),
    // The live feed brings venues' answers at once; the periodic read covers a lost connection.
    refetchInterval: 15_000,
  });
  const templates = useQuery({
    queryKey: ["advanceTemplates", tourId],
    enabled: !!tourId,
    queryFn: () => loadTemplates(tourId),
  });
  const packs = useQuery({
    queryKey: ["advanceRiderPacks", tourId],
    enabled: !!tour.data,
    queryFn: () => riderPacksFor(tour.data!),
  });
  const canEdit = useQuery({
    queryKey: ["advanceCanEdit", tourId, user.data?.id],
    enabled: !!tour.data && !!user.data,
    queryFn: async () => {
      const me = user.data as { id: string; email?: string; role?: string };
      if (
        isSuperAdminOrDeveloper(me) ||
        me.role === "admin" ||
        me.role === "developer"
      )
        return true;
      const artistId = String(tour.data?.artist_id ?? "");
      if (!artistId) return false;
      const members = await rowsOf("artist_members", {
        artist_id: artistId,
        user_id: me.id,
      });
      return members.some((m) => m.role === "admin" || m.role === "editor");
    },
  });
  const backUrl = useModuleBackUrl({
    tour: tour.data as { id?: string; artist_name?: string | null } | null,
  });

  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sendingKey, setSendingKey] = useState<string | null>(null);
  const [syncing, setSyncing] = useState(false);
  const [editorOpen, setEditorOpen] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [cardFiles, setCardFiles] = useState<Record<string, CardFile[]>>({});
  const [riderTicked, setRiderTicked] = useState<Record<string, boolean>>({});
  const [fullScreen, setFullScreen] = useState(false);
  const [panel, setPanel] = useState<{
    showId: string;
    category: string;
    prefill: string | null;
  } | null>(null);
  const [copiedDay, setCopiedDay] = useState<Record<string, string>>({});
  const [threadOpen, setThreadOpen] = useState(false);

  const list = useMemo(() => shows.data ?? [], [shows.data]);
  const d = data.data ?? EMPTY;
  useEffect(() => {
    if (list.length === 0) return;
    const wanted = getUrlParams().get("venueId");
    if (!selectedId && wanted && list.some((s) => s.id === wanted)) {
      setSelectedId(wanted);
      const category = getUrlParams().get("category");
      if (isCategory(category))
        setPanel({ showId: wanted, category, prefill: null });
      return;
    }
    if (!selectedId || !list.some((s) => s.id === selectedId))
      setSelectedId(list[0].id);
  }, [list, selectedId]);

  const reload = useCallback(
    () => qc.invalidateQueries({ queryKey: ["advanceData", tourId] }),
    [qc, tourId],
  );
  // Answers and messages from venues arrive while the page is open.
  useEffect(() => {
    if (!tourId) return;
    return api.feeds.open(`advance-page-${tourId}`, [
      {
        table: "advance_responses",
        event: "*",
        filter: `tour_id=eq.${tourId}`,
        onChange: () => void reload(),
      },
      {
        table: "advance_requests",
        event: "*",
        filter: `tour_id=eq.${tourId}`,
        onChange: () => void reload(),
      },
      {
        table: "advance_messages",
        event: "INSERT",
        onChange: () => void reload(),
      },
    ]);
  }, [tourId, reload]);

  const freshGroups = async () => {
    (document.activeElement as HTMLElement | null)?.blur?.();
    await wait(250);
    return rowsOf("advance_contact_groups", { tour_id: tourId });
  };

  if (!tourId)
    return (
      <Centered>
        <h1 className="text-xl font-bold">No Tour Selected</h1>
        <p>Please select a tour to continue.</p>
        <Link to="/">Back to Tour Selection</Link>
      </Centered>
    );
  const t = tour.data;
  // The gate refuses an unknown tour without leaving: the page says it was not found.
  if (
    gate.pending ||
    tour.isLoading ||
    user.isLoading ||
    (t && gate.allowed === false)
  )
    return (
      <Centered>
        <Loader2 aria-label="Loading" className="h-8 w-8 animate-spin" />
      </Centered>
    );
  if (!t)
    return (
      <Centered>
        <h1 className="text-xl font-bold">Tour Not Found</h1>
        <Link to="/">Back to Tour Selection</Link>
      </Centered>
    );
  const editor = canEdit.data === true;
  const me = (user.data ?? {}) as {
    id?: string;
    email?: string;
    name?: string;
    full_name?: string;
  };
  const templateOf = (c: string) =>
    (templates.data ?? []).find((x) => x.name === c && x.is_active !== false) ??
    null;
  const statusOf = (showId: string, c: string) =>
    categoryStatus(
      showId,
      c,
      d.requests,
      d.responses,
      d.groups.find((g) => g.venue_id === showId),
    );

  // The template's chosen rider wins; else the card's "Tour rider" box takes the first pack.
  const riderFor = async (
    key: string,
    template: Row | null,
  ): Promise<string | null> => {
    const all = packs.data ?? [];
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
    for (const c of remaining) {
      setSendingKey(`${show.id}-${c}`);
      try {
        await sendOne(show, c, groups, false);
      } catch (e) {
        logger.error(`[Advance] sending ${c} failed:`, e);
      }
    }
    setSendingKey(null);
    await reload();
  };

  const testEmail = async () => {
    if (!me.email) return;
    if (list.length === 0) {
      window.alert("No venues found to test with");
      return;
    }
    try {
      await sendTestEmail(t, list[0], templateOf("general"), me.email);
      window.alert(`✅ Test email sent to ${me.email}`);
    } catch (e) {
      window.alert(`❌ Failed to send test email: ${messageOf(e)}`);
    }
  };

  const sync = async () => {
    setSyncing(true);
    await Promise.all([
      reload(),
      qc.invalidateQueries({ queryKey: ["advanceShows", tourId] }),
    ]);
    await wait(500);
    setSyncing(false);
  };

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

  const show = list.find((s) => s.id === selectedId) ?? null;
  const customThreads = show
    ? d.threads
        .filter(
          (x) =>
            x.venue_id === show.id &&
            String(x.category ?? "").startsWith("custom_") &&
            x.title,
        )
        .sort((a, b) =>
          String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")),
        )
    : [];
  const back =
    backUrl ?? `/tour-dashboard?id=${encodeURIComponent(tourId)}&stay=true`;
  const statuses = show ? CATEGORIES.map((c) => statusOf(show.id, c)) : [];
  const sentCount = statuses.filter(isSentOrBeyond).length;
  const queuedCount = statuses.filter((s) => s === "Queued").length;
  const handedOver = sentCount + queuedCount;
  const submittedCount = statuses.filter(isSubmittedOrBeyond).length;

  return (
    <div className={light ? "text-slate-900" : "text-slate-100"}>
      <header className="flex flex-wrap items-center gap-3 border-b p-3">
        <Link to={back} aria-label="Back">
          <ChevronLeft className="h-5 w-5" />
        </Link>
        <div className="flex-1">
          <h1 className="text-xl font-bold">Advance</h1>
          <div className="text-sm text-slate-500">
            {String(t.name ?? "")} • {String(t.artist_name ?? "")}
          </div>
        </div>
        <Button
          variant="outline"
          size="sm"
          onClick={() => void sync()}
          disabled={syncing}
        >
          <RefreshCw
            className={`mr-1 h-4 w-4 ${syncing ? "animate-spin" : ""}`}
          />
          {syncing ? "Syncing" : "Sync"}
        </Button>
        {editor && (
          <>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setEditorOpen(true)}
            >
              Edit Forms
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() => void testEmail()}
            >
              Send Test Email
            </Button>
          </>
        )}
      </header>
      <Tabs defaultValue="forms" className="p-3">
        <TabsList>
          <TabsTrigger value="forms">Advance Forms</TabsTrigger>
          <TabsTrigger value="bookings">Bookings</TabsTrigger>
        </TabsList>
        <TabsContent value="bookings">
          <BookingTracker
            tourId={tourId}
            tour={t}
            shows={list}
            canEdit={editor}
          />
        </TabsContent>
        <TabsContent value="forms">
          {error && (
            <div
              role="alert"
              className="mb-3 rounded border border-red-400 p-3"
            >
              <div className="font-semibold">Failed to Send Advance</div>
              <div>{error}</div>
              <Button variant="ghost" size="sm" onClick={() => setError(null)}>
                Dismiss
              </Button>
            </div>
          )}
          {shows.isLoading ? (
            <Loader2 aria-label="Loading" className="h-6 w-6 animate-spin" />
          ) : (
            <div className="flex gap-4">
              <nav
                aria-label="Shows"
                className={`w-64 shrink-0 space-y-1 ${fullScreen ? "hidden" : ""}`}
              >
                {list.length === 0 && (
                  <p className="text-sm">
                    No confirmed shows yet. Add one in Quelvar to start
                    advancing.
                  </p>
                )}
                {list.map((s) => (
                  <button
                    key={s.id}
                    type="button"
                    onClick={() => setSelectedId(s.id)}
                    aria-pressed={s.id === selectedId}
                    className={`w-full rounded border p-2 text-left ${s.id === selectedId ? "border-blue-500" : ""}`}
                  >
                    <div className="text-xs text-slate-500">
                      {railDate(String(s.date))}
                    </div>
                    <div className="font-medium">{String(s.name)}</div>
                    <div className="text-xs">{String(s.city ?? "")}</div>
                    <div className="mt-1 flex gap-1">
                      {CATEGORIES.map((c) => {
                        const st = statusOf(s.id, c);
                        const colour = isSubmittedOrBeyond(st)
                          ? "bg-green-500"
                          : st === "Sent" || st === "Queued"
                            ? "bg-amber-500"
                            : "bg-slate-400";
                        return (
                          <span
                            key={c}
                            title={`${capitalise(c)}: ${st}`}
                            className={`h-2 w-2 rounded-full ${colour}`}
                          />
                        );
                      })}
                    </div>
                  </button>
                ))}
                {editor && (
                  <Button
                    variant="outline"
                    size="sm"
                    onClick={() => setAddOpen(true)}
                  >
                    <Plus className="mr-1 h-4 w-4" /> Add show day
                  </Button>
                )}
              </nav>
              {list.length === 0 ? (
                <p>No shows found for this tour.</p>
              ) : (
                show && (
                  <section
                    className={`flex-1 space-y-3 ${fullScreen ? "hidden" : ""}`}
                    aria-label="Show"
                  >
                    <div>
                      <h2 className="text-lg font-bold">{String(show.name)}</h2>
                      <div className="text-sm">
                        {String(show.city ?? "")} ·{" "}
                        {longDate(String(show.date))}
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
                          onClick={() => setThreadOpen(true)}
                        >
                          New thread
                        </Button>
                      )}
                      {handedOver < 3 && editor && (
                        <Button
                          size="sm"
                          variant="outline"
                          className="mt-2"
                          onClick={() => void sendRemaining(show)}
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
                          hasRiderPacks={(packs.data ?? []).length > 0}
                          riderTicked={!!riderTicked[key]}
                          onRiderTicked={(v) =>
                            setRiderTicked((r) => ({ ...r, [key]: v }))
                          }
                          files={cardFiles[key] ?? []}
                          onFiles={(f) =>
                            setCardFiles((m) => ({ ...m, [key]: f }))
                          }
                          sending={sendingKey === key}
                          onSend={() => void sendAdvance(show, c)}
                          onContactsSaved={() => void reload()}
                          onConversation={(prefill) =>
                            setPanel((p) =>
                              p &&
                              p.showId === show.id &&
                              p.category === c &&
                              !prefill
                                ? null
                                : {
                                    showId: show.id,
                                    category: c,
                                    prefill: prefill ?? null,
                                  },
                            )
                          }
                          copiedDay={copiedDay[key] ?? null}
                          onCopied={(day) =>
                            setCopiedDay((m) => ({ ...m, [key]: day }))
                          }
                        />
                      );
                    })}
                    {customThreads.map((x) => {
                      const req = d.requests.find(
                        (r) => r.id === x.advance_request_id,
                      );
                      const copies = (() => {
                        try {
                          return (
                            (JSON.parse(String(req?.cc_emails ?? "null")) as
                              string[] | null) ?? []
                          );
                        } catch {
                          return [];
                        }
                      })();
                      return (
                        <article
                          key={x.id}
                          aria-label={`${String(x.title)} thread`}
                          className="rounded-lg border p-3"
                          style={{
                            borderLeft: `4px solid ${light ? CATEGORY_INFO.custom.light : CATEGORY_INFO.custom.dark}`,
                          }}
                        >
                          <div className="flex items-center gap-2">
                            <div className="flex-1">
                              <div className="font-semibold">
                                {String(x.title)}
                              </div>
                              <div className="text-xs text-slate-500">
                                Custom thread
                              </div>
                            </div>
                            <span className="rounded-full border px-2 text-xs">
                              Thread
                            </span>
                            <Button
                              size="sm"
                              variant="outline"
                              onClick={() =>
                                setPanel({
                                  showId: show.id,
                                  category: String(x.category),
                                  prefill: null,
                                })
                              }
                            >
                              Conversation
                            </Button>
                            {editor && (
                              <Button
                                size="sm"
                                variant="outline"
                                aria-label="Delete thread"
                                onClick={() => void deleteThread(x)}
                              >
                                Delete
                              </Button>
                            )}
                          </div>
                          <div className="mt-2 text-sm">
                            To: {String(x.recipient_email ?? "")}
                          </div>
                          {copies.length > 0 && (
                            <div className="text-sm">
                              CC: {copies.join(", ")}
                            </div>
                          )}
                          <div className="text-xs text-slate-500">
                            Use the Conversation panel to reply or add more
                            recipients.
                          </div>
                        </article>
                      );
                    })}
                  </section>
                )
              )}
              {panel && list.some((s) => s.id === panel.showId) && (
                <ConversationPanel
                  key={`${panel.showId}-${panel.category}-${panel.prefill ?? ""}`}
                  tourId={tourId}
                  show={list.find((s) => s.id === panel.showId)!}
                  category={panel.category}
                  light={light}
                  canEdit={editor}
                  user={me}
                  prefill={panel.prefill}
                  fullScreen={fullScreen}
                  onFullScreen={() => setFullScreen((f) => !f)}
                  onClose={() => {
                    setPanel(null);
                    setFullScreen(false);
                  }}
                  onCopied={() => void reload()}
                />
              )}
            </div>
          )}
        </TabsContent>
      </Tabs>
      {editorOpen && (
        <TemplateEditor
          open={editorOpen}
          onOpenChange={setEditorOpen}
          tourId={tourId}
          templates={templates.data ?? []}
          riderPacks={packs.data ?? []}
          onSaved={() =>
            void qc.invalidateQueries({
              queryKey: ["advanceTemplates", tourId],
            })
          }
        />
      )}
      {show && threadOpen && (
        <NewThreadDialog
          open={threadOpen}
          onOpenChange={setThreadOpen}
          tour={t}
          show={show}
          user={me}
          onCreated={(r) => {
            void reload();
            setPanel({ showId: show.id, category: r.category, prefill: null });
          }}
        />
      )}
      <AddShowDialog
        open={addOpen}
        onOpenChange={setAddOpen}
        tourId={tourId}
        onAdded={() =>
          void qc.invalidateQueries({ queryKey: ["advanceShows", tourId] })
        }
      />
    </div>
  );
}
