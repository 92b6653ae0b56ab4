import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { Link } from "react-router";
import {
  useQuery,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import {
  ChevronLeft,
  ChevronRight,
  Loader2,
  Map as MapIcon,
  Settings,
} from "lucide-react";
import {
  Button,
  getTourIdFromUrl,
  getUrlParams,
  normalizeTourIdParam,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  useConfirm,
} from "../../kit";
import {
  auth,
  EnableModulesModal,
  useModuleBackUrl,
  useModuleGate,
} from "../../identity";
import { createLogger } from "../../data/logger";
import { clearTableCacheForVenue } from "../../sync";
import {
  resolveTourPermission,
  selectableUsers,
  tourArtistId,
  isManager,
  tourPageAdmits,
  type TourPermission,
  type VenueUser,
} from "../access";
import {
  deleteTourDate,
  repo,
  useTour,
  useTourDates,
  type TourDate,
} from "../data";
import type { DayContext } from "../dayContext";
import { useDayTypes } from "../dayTypes";
import { pickDefaultDate } from "../tourDates";
import { AddDatesDialog } from "../components/AddDatesDialog";
import { AttachmentsTab } from "../components/AttachmentsTab";
import { BroadcastButton } from "../components/BroadcastButton";
import { ContactsTab } from "../components/ContactsTab";
import { DateCard } from "../components/DateCard";
import { ExportCard, ExportMenu } from "../components/DaySheetActions";
import type { DaySheetDialog } from "../travel/DaySheetExport";
import { DayTypeColoursDialog } from "../components/DayTypeColoursDialog";
import { DeleteTourButton } from "../components/DeleteTourButton";
import { EditShowDateDialog } from "../components/EditShowDateDialog";
import { NarrowDateCard } from "../components/NarrowDateCard";
import { GuestListTab } from "../components/GuestListTab";
import { HeroCard } from "../components/HeroCard";
import { NotesTab } from "../components/NotesTab";
import { ScheduleTab } from "../components/ScheduleTab";
import {
  DateListDialog,
  longDate,
  NARROW_QUERY,
  Panel,
  PANELS_QUERY,
  ScheduleViewSwitch,
  useCollapsedPanels,
  useMedia,
  useScheduleView,
} from "../components/TourLayout";
import { useDateZone } from "../useDateZone";

const TravelInfo = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.TravelInfo })),
);
const Hotels = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.Hotels })),
);
const VenueDetails = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.VenueDetails })),
);
const DayMapPanel = lazy(() => import("../components/DayMapPanel"));
const AIDocumentUpload = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.AIDocumentUpload })),
);
const TonightsCity = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.TonightsCity })),
);
const WeatherStrip = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.WeatherStrip })),
);
const DaySheetDialogs = lazy(() =>
  import("../travel/DaySheetExport").then((m) => ({
    default: m.DaySheetDialogs,
  })),
);
const TourFleetButton = lazy(() =>
  import("../travel/fleet/TourFleetButton").then((m) => ({
    default: m.TourFleetButton,
  })),
);
const later = (body: React.ReactNode) => (
  <Suspense fallback={<Loader2 className="h-5 w-5 animate-spin" />}>
    {body}
  </Suspense>
);

const log = createLogger("QuelvarTour");

/**
 * A link that names the date's record (a push or another page that just wrote to it) asks for
 * the date's local copy to be dropped and its lists read again from the backend.
 */
async function refreshDateFromBackend(
  qc: QueryClient,
  tourId: string,
  dateId: string,
) {
  let entities = [
    "QuelvarScheduleItem",
    "QuelvarNote",
    "QuelvarContact",
    "QuelvarVenueDetail",
    "GuestListEntry",
    "QuelvarTask",
  ];
  try {
    await clearTableCacheForVenue(tourId, dateId);
  } catch (e) {
    log.warn("Cache clear failed:", e);
    entities = entities.slice(0, 5);
  }
  for (const entity of entities)
    void qc.invalidateQueries({
      queryKey: ["quelvarDay", entity, tourId, dateId],
    });
  if (entities.length > 5)
    void qc.invalidateQueries({
      queryKey: ["quelvarTourList", "QuelvarAccommodation", tourId],
    });
}

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

// Formatters made once: the header is drawn again on every switch of date.
const DDMMYYYY = new Intl.DateTimeFormat("en-GB");
const ddmmyyyy = (d: unknown) => {
  if (!d) return "";
  const at = new Date(`${String(d)}T00:00:00`);
  return Number.isNaN(at.getTime()) ? "Invalid Date" : DDMMYYYY.format(at);
};

const shortDate = (d: string) =>
  new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
    day: "numeric",
    month: "short",
  });

export default function QuelvarTour() {
  const tourId = getTourIdFromUrl() ?? "";
  useEffect(() => normalizeTourIdParam(), []);
  const admits = useCallback(
    (u: { id: string }) => tourPageAdmits(tourId, u as VenueUser),
    [tourId],
  );
  const gate = useModuleGate("quelvar", tourId, admits);
  const qc = useQueryClient();
  const confirm = useConfirm();
  const tour = useTour(tourId);
  const datesQuery = useTourDates(tourId);
  const dates = useMemo(() => datesQuery.data ?? [], [datesQuery.data]);
  const backUrl = useModuleBackUrl({
    tour: tour.data as { id?: string; artist_name?: string | null } | null,
  });
  const user = useQuery({
    queryKey: ["quelvarMe"],
    queryFn: async () => (await auth.me()) as VenueUser,
    networkMode: "offlineFirst",
  });
  const access = useQuery({
    queryKey: ["quelvarAccess", tourId, user.data?.id],
    enabled: !!tour.data && !!user.data,
    networkMode: "offlineFirst",
    queryFn: async () => {
      const t = tour.data!;
      const [permission, users, artistId] = await Promise.all([
        resolveTourPermission(t, user.data!),
        selectableUsers(t).catch(() => []),
        tourArtistId(t).catch(() => null),
      ]);
      return { permission: permission as TourPermission, users, artistId };
    },
  });
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [handledQuery, setHandledQuery] = useState<string | null>(null);
  const [tab, setTab] = useState("schedule");
  const [coloursOpen, setColoursOpen] = useState(false);
  const [modulesOpen, setModulesOpen] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const [sheetDialog, setSheetDialog] = useState<DaySheetDialog>(null);
  const narrow = useMedia(NARROW_QUERY);
  const wide = useMedia(PANELS_QUERY);
  const { collapsed, toggle } = useCollapsedPanels();
  const [view, setView] = useScheduleView();
  const dayTypes = useDayTypes(access.data?.artistId ?? null);
  // The rail's memoised cards take stable callbacks; deleting uses the latest render's state.
  const removeDateRef = useRef<(d: TourDate) => Promise<void>>(
    async () => undefined,
  );
  const deleteDate = useCallback(
    (d: TourDate) => void removeDateRef.current(d),
    [],
  );

  // The selected date: the URL's date once, else today, else the next date, else the last.
  useEffect(() => {
    if (dates.length === 0) return;
    const query = window.location.hash.split("?")[1] ?? window.location.search;
    const wanted = getUrlParams().get("date");
    const fromUrl = wanted ? dates.find((d) => d.date === wanted) : undefined;
    if (fromUrl && handledQuery !== query) {
      setHandledQuery(query);
      setSelectedId(fromUrl.id);
      if (getUrlParams().get("venueId"))
        void refreshDateFromBackend(qc, tourId, fromUrl.id);
      return;
    }
    if (!selectedId || !dates.some((d) => d.id === selectedId))
      setSelectedId(pickDefaultDate(dates)?.id ?? null);
  }, [dates, selectedId, handledQuery, qc, tourId]);

  // Another part of the program asks for the selected date's day sheet.
  useEffect(() => {
    const exportDay = () => setSheetDialog("one");
    window.addEventListener("requestQuelvarExport", exportDay);
    return () => window.removeEventListener("requestQuelvarExport", exportDay);
  }, []);

  // Other parts of the program announce new data; every list of the page is read again.
  useEffect(() => {
    const again = () => void qc.invalidateQueries();
    window.addEventListener("syncComplete", again);
    window.addEventListener("offlineDataRefreshed", again);
    return () => {
      window.removeEventListener("syncComplete", again);
      window.removeEventListener("offlineDataRefreshed", again);
    };
  }, [qc]);

  const selected = dates.find((d) => d.id === selectedId) ?? null;
  const zone = useDateZone(tourId, selected);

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
  if (!t || t.status === "deleted" || t.deleted_at) {
    const deleted = !!t;
    return (
      <Centered>
        <h1 className="text-xl font-bold">
          {deleted ? "Tour Deleted" : "Tour Not Found"}
        </h1>
        <p>
          {deleted
            ? "This tour has been deleted by the owner."
            : "This tour could not be found."}
        </p>
        <Link to="/tours">Back to Tours</Link>
      </Centered>
    );
  }
  if (access.isLoading || !user.data)
    return (
      <Centered>
        <Loader2 aria-label="Loading" className="h-8 w-8 animate-spin" />
      </Centered>
    );
  const me = user.data;
  const permission = access.data?.permission ?? null;
  if (!permission && me.role !== "admin")
    return (
      <Centered>
        <h1 className="text-xl font-bold">Access Denied</h1>
        <p>You don't have permission to view Quelvar for this tour.</p>
        <p>
          Contact your admin to request access to "{String(t.artist_name ?? "")}
          ".
        </p>
        <Link to="/">Back to Home</Link>
      </Centered>
    );
  const effective: TourPermission = permission ?? "admin";
  const canEdit = isManager(effective);
  const back =
    backUrl ?? `/tour-dashboard?id=${encodeURIComponent(tourId)}&stay=true`;
  const refreshDates = () =>
    qc.invalidateQueries({ queryKey: ["quelvarTourDates", tourId] });
  const addDates = async (days: string[]) => {
    await repo("QuelvarTourDate").bulkCreate(
      days.map((date) => ({
        tour_id: tourId,
        date,
        name: "TBC",
        city: "TBC",
        country: String(t.home_country ?? ""),
        day_type: "show_day",
      })),
    );
    await refreshDates();
  };
  const today = (
    <Link to={`/quelvar-today?id=${tourId}`} className="underline">
      Today View
    </Link>
  );
  const broadcast = (compact: boolean) => (
    <BroadcastButton
      tour={{ id: tourId, name: t.name }}
      date={
        selected
          ? {
              id: selected.id,
              name: selected.raw.name as string,
              date: selected.date,
            }
          : null
      }
      permission={effective}
      compact={compact}
    />
  );
  const canShare = effective === "admin";
  const sheetDialogs =
    sheetDialog &&
    later(
      <DaySheetDialogs
        tour={{
          id: tourId,
          name: t.name as string,
          artist_name: t.artist_name as string,
          artist_id: access.data?.artistId ?? null,
          exporter: { user: me, permission: effective },
        }}
        dates={dates}
        selected={selected}
        dayTypeLabel={(k) => dayTypes.config(k).label}
        open={sheetDialog}
        onOpen={setSheetDialog}
      />,
    );
  const fleetButton = (compact: boolean) =>
    later(
      <TourFleetButton
        tourId={tourId}
        artistId={access.data?.artistId ?? null}
        canEdit={canEdit}
        compact={compact}
      />,
    );
  const index = selected ? dates.indexOf(selected) : -1;
  const goPrev =
    index > 0 ? () => setSelectedId(dates[index - 1].id) : undefined;
  const goNext =
    index >= 0 && index < dates.length - 1
      ? () => setSelectedId(dates[index + 1].id)
      : undefined;
  const header = narrow ? (
    <header className="flex flex-wrap items-center gap-2 border-b p-2">
      <Link to={back} aria-label="Back">
        <ChevronLeft className="h-5 w-5" />
      </Link>
      <h1 className="font-bold">{String(t.name ?? "")}</h1>
      {selected && (
        <div className="flex w-full items-center gap-1">
          <Button
            size="icon"
            variant="ghost"
            title="Previous day"
            disabled={!goPrev}
            onClick={goPrev}
          >
            <ChevronLeft className="h-4 w-4" />
          </Button>
          <Button
            variant="outline"
            size="sm"
            className="flex-1"
            onClick={() => setListOpen(true)}
          >
            {longDate(selected.date)}
          </Button>
          <Button
            size="icon"
            variant="ghost"
            title="Next day"
            disabled={!goNext}
            onClick={goNext}
          >
            <ChevronRight className="h-4 w-4" />
          </Button>
          {canEdit && (
            <EditShowDateDialog
              date={selected}
              dates={dates}
              tourId={tourId}
              onChanged={refreshDates}
            />
          )}
        </div>
      )}
      {today}
      <Link to={`/tour-map?tour=${tourId}`} title="Tour Map">
        <MapIcon className="h-4 w-4" />
      </Link>
      {fleetButton(true)}
      {broadcast(true)}
    </header>
  ) : (
    <header className="flex flex-wrap items-center gap-3 border-b p-3">
      <Link to={back} aria-label="Back">
        <ChevronLeft className="h-5 w-5" />
      </Link>
      <div>
        <div className="text-xs text-slate-500">
          {String(t.artist_name ?? "")}
        </div>
        <h1 className="text-lg font-bold">{String(t.name ?? "")}</h1>
        {(!!t.start_date || !!t.end_date) && (
          <div className="text-xs" data-testid="tour-span">
            {ddmmyyyy(t.start_date)} - {ddmmyyyy(t.end_date)}
          </div>
        )}
      </div>
      <Link to={`/tour-map?tour=${tourId}`} title="Tour Map">
        Map
      </Link>
      {fleetButton(false)}
      {broadcast(false)}
      {me.role === "admin" && (
        <>
          <Button
            size="sm"
            variant="outline"
            onClick={() => setModulesOpen(true)}
          >
            Manage Modules
          </Button>
          <DeleteTourButton tour={{ ...t, id: tourId }} isProfileAdmin />
        </>
      )}
    </header>
  );
  const modules = (
    <EnableModulesModal
      open={modulesOpen}
      onOpenChange={setModulesOpen}
      tourId={tourId}
      tourName={String(t.name ?? "")}
      currentModule="quelvar"
    />
  );
  if (dates.length === 0)
    return (
      <div>
        {header}
        <Centered>
          <h2 className="text-xl font-bold">No Dates Yet</h2>
          <p>Add show dates to start planning your tour's quelvar schedule</p>
          {canEdit && <AddDatesDialog existing={[]} onAdd={addDates} />}
        </Centered>
        {modules}
      </div>
    );

  const removeDate = async (d: TourDate) => {
    const cfg = dayTypes.config(d.day_type);
    const title = d.day_type === "show_day" ? d.name || "TBC" : cfg.label;
    const ok = await confirm({
      title: "Delete Date",
      message: `Delete "${title}" on ${shortDate(d.date)}? This will also remove all schedule items, notes, contacts, and other data for this date.`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await deleteTourDate(d, dates);
    if (d.id === selectedId)
      setSelectedId(dates.find((x) => x.id !== d.id)?.id ?? null);
    await refreshDates();
  };
  removeDateRef.current = removeDate;

  const ctx: DayContext | null = selected
    ? {
        tour: t,
        tourId,
        venueId: selected.id,
        date: selected,
        dates,
        user: me,
        users: access.data?.users ?? [],
        permission: effective,
        zone: zone.iana,
      }
    : null;
  const rail = (
    <ol
      className="max-h-[70vh] space-y-1 overflow-auto"
      data-testid="dates-rail"
    >
      {dates.map((d) => (
        <li key={d.id}>
          <DateCard
            date={d}
            dayType={dayTypes.config(d.day_type)}
            selected={d.id === selectedId}
            canEdit={canEdit}
            onSelect={setSelectedId}
            onDelete={deleteDate}
          />
        </li>
      ))}
    </ol>
  );
  const railTools = (
    <span className="flex gap-1">
      {effective === "admin" && access.data?.artistId && (
        <Button
          size="icon"
          variant="ghost"
          title="Day type colours"
          onClick={() => setColoursOpen(true)}
        >
          <Settings className="h-4 w-4" />
        </Button>
      )}
      {canEdit && (
        <AddDatesDialog existing={dates.map((d) => d.date)} onAdd={addDates} />
      )}
    </span>
  );
  const panel = (id: string, title: string, body: React.ReactNode) => (
    <Panel
      key={id}
      id={id}
      title={title}
      collapsed={!!collapsed[id]}
      onToggle={toggle}
    >
      {body}
    </Panel>
  );

  const nearby = ctx && later(<TonightsCity ctx={ctx} />);
  const dayMap =
    ctx &&
    later(<DayMapPanel ctx={ctx} weather={<WeatherStrip ctx={ctx} />} />);
  const tabs = ctx && (
    <Tabs value={tab} onValueChange={setTab}>
      <TabsList>
        <TabsTrigger value="schedule">Schedule</TabsTrigger>
        <TabsTrigger value="notes">Notes &amp; Files</TabsTrigger>
        <TabsTrigger value="venue">Venue</TabsTrigger>
        <TabsTrigger value="logistics">Hotels &amp; Travel</TabsTrigger>
        <TabsTrigger value="contacts_guests">Contacts &amp; Guests</TabsTrigger>
        <TabsTrigger value="day_map">Map</TabsTrigger>
      </TabsList>
      <TabsContent value="schedule" className="space-y-2">
        {narrow && <ScheduleViewSwitch view={view} onChange={setView} />}
        <ScheduleTab ctx={ctx} rowStyle={narrow ? view : "wide"} />
      </TabsContent>
      <TabsContent value="notes" className="space-y-4">
        <ExportCard canShare={canShare} onOpen={setSheetDialog} />
        <NotesTab ctx={ctx} />
        <h3 className="font-semibold">Attachments</h3>
        <AttachmentsTab ctx={ctx} />
      </TabsContent>
      <TabsContent value="venue">
        {later(<VenueDetails ctx={ctx} />)}
      </TabsContent>
      <TabsContent value="logistics" className="space-y-4">
        {later(<TravelInfo ctx={ctx} />)}
        {later(<Hotels ctx={ctx} />)}
      </TabsContent>
      <TabsContent value="contacts_guests" className="space-y-4">
        <h3 className="font-semibold">Key Contacts</h3>
        <ContactsTab ctx={ctx} />
        <GuestListTab ctx={ctx} />
      </TabsContent>
      <TabsContent value="day_map" className="space-y-4">
        {dayMap}
        {nearby}
      </TabsContent>
    </Tabs>
  );
  const panels = ctx && (
    <div className="grid flex-1 grid-cols-3 gap-3">
      <div className="space-y-3">
        {panel("schedule", "Schedule", <ScheduleTab ctx={ctx} />)}
      </div>
      <div className="space-y-3">
        {panel("notes", "Notes", <NotesTab ctx={ctx} />)}
        {panel("travel_info", "Travel Info", later(<TravelInfo ctx={ctx} />))}
        {panel("attachments", "Attachments", <AttachmentsTab ctx={ctx} />)}
        {panel("day_map", "Day Map", dayMap)}
        {panel("tonights_city", "Nearby", nearby)}
      </div>
      <div className="space-y-3">
        {panel(
          "venue_details",
          "Venue Details",
          later(<VenueDetails ctx={ctx} />),
        )}
        {panel("hotels", "Hotels", later(<Hotels ctx={ctx} />))}
        {panel("contacts", "Key Contacts", <ContactsTab ctx={ctx} />)}
        {panel("guest_list", "Guest List", <GuestListTab ctx={ctx} />)}
      </div>
    </div>
  );
  const hero = ctx && (
    <HeroCard
      ctx={ctx}
      dayTypes={dayTypes}
      abbr={zone.abbr}
      onPrev={goPrev}
      onNext={goNext}
      onChanged={refreshDates}
      exportMenu={
        <ExportMenu canShare={canShare} hasDate onOpen={setSheetDialog} />
      }
    />
  );

  return (
    <div>
      {header}
      {narrow ? (
        <main className="space-y-3 p-2">
          {ctx && <NarrowDateCard ctx={ctx} dayTypes={dayTypes} />}
          {ctx && canEdit && later(<AIDocumentUpload ctx={ctx} />)}
          {tabs}
          <DateListDialog
            open={listOpen}
            onOpenChange={setListOpen}
            dates={dates}
            dayTypes={dayTypes}
            selectedId={selectedId}
            canEdit={canEdit}
            onSelect={setSelectedId}
            onDelete={(d) => void removeDate(d)}
          />
        </main>
      ) : (
        <div className="flex flex-col gap-3 p-3 md:flex-row">
          <aside aria-label="Tour Dates" className="w-full space-y-1 md:w-64">
            {wide ? (
              panel(
                "tour_dates",
                "Tour Dates",
                <>
                  <div className="flex justify-end">{railTools}</div>
                  {rail}
                </>,
              )
            ) : (
              <>
                <div className="flex items-center justify-between">
                  <h2 className="font-semibold">Tour Dates</h2>
                  {railTools}
                </div>
                {rail}
              </>
            )}
          </aside>
          {ctx && (
            <main className="min-w-0 flex-1 space-y-3">
              {hero}
              {canEdit && later(<AIDocumentUpload ctx={ctx} />)}
              {wide ? panels : tabs}
            </main>
          )}
        </div>
      )}
      {modules}
      {sheetDialogs}
      {access.data?.artistId && (
        <DayTypeColoursDialog
          open={coloursOpen}
          onOpenChange={setColoursOpen}
          artistId={access.data.artistId}
          artistName={String(t.artist_name ?? "")}
          overrides={dayTypes.overrides}
        />
      )}
    </div>
  );
}
