import { useCallback, useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import {
  Button,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  getTourIdFromUrl,
  getUrlParams,
  normalizeTourIdParam,
  useLightMode,
} from "../../kit";
import { api } from "../../sync";
import {
  auth,
  isSuperAdminOrDeveloper,
  useModuleBackUrl,
  useModuleGate,
} from "../../identity";
import {
  loadAdvanceData,
  loadTemplates,
  riderPacksFor,
  rowsOf,
  type AdvanceData,
} from "../data";
import { advanceShows, categoryStatus, isCategory, type Row } from "../model";
import { useAdvanceSending } from "../useAdvanceSending";
import { AddShowDialog } from "../components/AddShowDialog";
import { AdvanceHeader } from "../components/AdvanceHeader";
import { ConversationPanel } from "../components/ConversationPanel";
import { NewThreadDialog } from "../components/NewThreadDialog";
import { BookingTracker } from "../components/BookingTracker";
import { ShowRail } from "../components/ShowRail";
import { ShowAdvance, type OpenConversation } from "../components/ShowAdvance";

const EMPTY: AdvanceData = {
  requests: [],
  responses: [],
  groups: [],
  messages: [],
  threads: [],
};

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

/**
 * The advance page: requests to each show's venue per category, and their answers. The page
 * loads the tour, its shows and the advance records and keeps which show and conversation are
 * open; the rail, the show, the header and the conversation are sections.
 */
export default function Advance() {
  const tourId = getTourIdFromUrl() ?? "";
  useEffect(() => normalizeTourIdParam(), []);
  const gate = useModuleGate("advance", tourId);
  const qc = useQueryClient();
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
  const [addOpen, setAddOpen] = useState(false);
  const [fullScreen, setFullScreen] = useState(false);
  const [panel, setPanel] = useState<OpenConversation | null>(null);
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
  const sending = useAdvanceSending({
    tourId,
    tour: tour.data ?? null,
    user: me,
    packs: packs.data,
    templateOf,
    statusOf,
    reload,
  });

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
  const show = list.find((s) => s.id === selectedId) ?? null;
  const back =
    backUrl ?? `/tour-dashboard?id=${encodeURIComponent(tourId)}&stay=true`;
  const { error, setError } = sending;

  return (
    <div className={light ? "text-slate-900" : "text-slate-100"}>
      <AdvanceHeader
        tourId={tourId}
        tour={t}
        back={back}
        editor={editor}
        email={me.email}
        list={list}
        templates={templates.data ?? []}
        riderPacks={packs.data ?? []}
        templateOf={templateOf}
        reload={reload}
      />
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
              <ShowRail
                list={list}
                selectedId={selectedId}
                setSelectedId={setSelectedId}
                statusOf={statusOf}
                fullScreen={fullScreen}
                editor={editor}
                onAdd={() => setAddOpen(true)}
              />
              {list.length === 0 ? (
                <p>No shows found for this tour.</p>
              ) : (
                show && (
                  <ShowAdvance
                    tourId={tourId}
                    show={show}
                    data={d}
                    light={light}
                    editor={editor}
                    statusOf={statusOf}
                    sending={sending}
                    hasRiderPacks={(packs.data ?? []).length > 0}
                    copiedDay={copiedDay}
                    setCopiedDay={setCopiedDay}
                    panel={panel}
                    setPanel={setPanel}
                    fullScreen={fullScreen}
                    onNewThread={() => setThreadOpen(true)}
                    reload={reload}
                  />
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
