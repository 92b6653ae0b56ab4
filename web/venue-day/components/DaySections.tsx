import { lazy, Suspense } from "react";
import { Loader2 } from "lucide-react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../kit";
import type { DayContext } from "../dayContext";
import type { DaySheetDialog } from "../travel/DaySheetExport";
import { AttachmentsTab } from "./AttachmentsTab";
import { ContactsTab } from "./ContactsTab";
import { ExportCard } from "./DaySheetActions";
import { GuestListTab } from "./GuestListTab";
import { NotesTab } from "./NotesTab";
import { ScheduleTab } from "./ScheduleTab";
import { Panel, ScheduleViewSwitch, useScheduleView } from "./TourLayout";

const TravelInfo = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.TravelInfo })),
);
const Hotels = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.Hotels })),
);
const VenueDetails = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.VenueDetails })),
);
const DayMapPanel = lazy(() => import("./DayMapPanel"));
export const AIDocumentUpload = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.AIDocumentUpload })),
);
const TonightsCity = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.TonightsCity })),
);
const WeatherStrip = lazy(() =>
  import("../travel/sections").then((m) => ({ default: m.WeatherStrip })),
);
export const DaySheetDialogs = lazy(() =>
  import("../travel/DaySheetExport").then((m) => ({
    default: m.DaySheetDialogs,
  })),
);
export const TourFleetButton = lazy(() =>
  import("../travel/fleet/TourFleetButton").then((m) => ({
    default: m.TourFleetButton,
  })),
);

/** A section whose code loads on first show: a spinner stands in meanwhile. */
export const later = (body: React.ReactNode) => (
  <Suspense fallback={<Loader2 className="h-5 w-5 animate-spin" />}>
    {body}
  </Suspense>
);

const dayMap = (ctx: DayContext) =>
  later(<DayMapPanel ctx={ctx} weather={<WeatherStrip ctx={ctx} />} />);
const nearby = (ctx: DayContext) => later(<TonightsCity ctx={ctx} />);

/** The selected date's sections as tabs (narrow and middle-sized windows). */
export function DayTabs({
  ctx,
  tab,
  onTab,
  narrow,
  canShare,
  onOpenSheet,
}: {
  ctx: DayContext;
  tab: string;
  onTab: (tab: string) => void;
  narrow: boolean;
  canShare: boolean;
  onOpenSheet: (d: DaySheetDialog) => void;
}) {
  const [view, setView] = useScheduleView();
  return (
    <Tabs value={tab} onValueChange={onTab}>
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
        <ExportCard canShare={canShare} onOpen={onOpenSheet} />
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
        {dayMap(ctx)}
        {nearby(ctx)}
      </TabsContent>
    </Tabs>
  );
}

/** The selected date's sections side by side in three columns (wide windows). */
export function DayPanels({
  ctx,
  collapsed,
  onToggle,
}: {
  ctx: DayContext;
  collapsed: Record<string, boolean>;
  onToggle: (id: string) => void;
}) {
  const panel = (id: string, title: string, body: React.ReactNode) => (
    <Panel
      key={id}
      id={id}
      title={title}
      collapsed={!!collapsed[id]}
      onToggle={onToggle}
    >
      {body}
    </Panel>
  );
  return (
    <div className="grid flex-1 grid-cols-3 gap-3">
      <div className="space-y-3">
        {panel("schedule", "Schedule", <ScheduleTab ctx={ctx} />)}
      </div>
      <div className="space-y-3">
        {panel("notes", "Notes", <NotesTab ctx={ctx} />)}
        {panel("travel_info", "Travel Info", later(<TravelInfo ctx={ctx} />))}
        {panel("attachments", "Attachments", <AttachmentsTab ctx={ctx} />)}
        {panel("day_map", "Day Map", dayMap(ctx))}
        {panel("tonights_city", "Nearby", nearby(ctx))}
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
}
