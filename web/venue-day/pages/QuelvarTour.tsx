import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Link } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import { getTourIdFromUrl, normalizeTourIdParam, useConfirm } from "../../kit";
import { useModuleBackUrl, useModuleGate } from "../../identity";
import {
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
import { AddDatesDialog } from "../components/AddDatesDialog";
import { DatesRail } from "../components/DatesRail";
import {
  AIDocumentUpload,
  DayPanels,
  DaySheetDialogs,
  DayTabs,
  later,
} from "../components/DaySections";
import { ExportMenu } from "../components/DaySheetActions";
import type { DaySheetDialog } from "../travel/DaySheetExport";
import { NarrowDateCard } from "../components/NarrowDateCard";
import { HeroCard } from "../components/HeroCard";
import { TourHeader } from "../components/TourHeader";
import {
  DateListDialog,
  NARROW_QUERY,
  PANELS_QUERY,
  useCollapsedPanels,
  useMedia,
} from "../components/TourLayout";
import { useDateZone } from "../useDateZone";
import { useSelectedDate, useTourAccess } from "../useTourPage";

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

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
  const { user, access } = useTourAccess(tourId, tour.data);
  const [selectedId, setSelectedId] = useSelectedDate(tourId, dates);
  const [tab, setTab] = useState("schedule");
  const [listOpen, setListOpen] = useState(false);
  const [sheetDialog, setSheetDialog] = useState<DaySheetDialog>(null);
  const narrow = useMedia(NARROW_QUERY);
  const wide = useMedia(PANELS_QUERY);
  const { collapsed, toggle } = useCollapsedPanels();
  const dayTypes = useDayTypes(access.data?.artistId ?? null);
  // The rail's memoised cards take stable callbacks; deleting uses the latest render's state.
  const removeDateRef = useRef<(d: TourDate) => Promise<void>>(
    async () => undefined,
  );
  const deleteDate = useCallback(
    (d: TourDate) => void removeDateRef.current(d),
    [],
  );

  // Another part of the program asks for the selected date's day sheet.
  useEffect(() => {
    const exportDay = () => setSheetDialog("one");
    window.addEventListener("requestQuelvarExport", exportDay);
    return () => window.removeEventListener("requestQuelvarExport", exportDay);
  }, []);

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
  const index = selected ? dates.indexOf(selected) : -1;
  const goPrev =
    index > 0 ? () => setSelectedId(dates[index - 1].id) : undefined;
  const goNext =
    index >= 0 && index < dates.length - 1
      ? () => setSelectedId(dates[index + 1].id)
      : undefined;
  const header = (
    <TourHeader
      tour={t}
      tourId={tourId}
      back={back}
      narrow={narrow}
      selected={selected}
      dates={dates}
      permission={effective}
      isProfileAdmin={me.role === "admin"}
      artistId={access.data?.artistId ?? null}
      goPrev={goPrev}
      goNext={goNext}
      onOpenList={() => setListOpen(true)}
      onChanged={refreshDates}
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
    <DatesRail
      dates={dates}
      dayTypes={dayTypes}
      selectedId={selectedId}
      canEdit={canEdit}
      onSelect={setSelectedId}
      onDelete={deleteDate}
      onAdd={addDates}
      colours={
        effective === "admin" && access.data?.artistId
          ? {
              artistId: access.data.artistId,
              artistName: String(t.artist_name ?? ""),
            }
          : null
      }
      asPanel={
        wide ? { collapsed: !!collapsed.tour_dates, onToggle: toggle } : null
      }
    />
  );
  const tabs = ctx && (
    <DayTabs
      ctx={ctx}
      tab={tab}
      onTab={setTab}
      narrow={narrow}
      canShare={canShare}
      onOpenSheet={setSheetDialog}
    />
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
            {rail}
          </aside>
          {ctx && (
            <main className="min-w-0 flex-1 space-y-3">
              {hero}
              {canEdit && later(<AIDocumentUpload ctx={ctx} />)}
              {wide ? (
                <DayPanels ctx={ctx} collapsed={collapsed} onToggle={toggle} />
              ) : (
                tabs
              )}
            </main>
          )}
        </div>
      )}
      {sheetDialogs}
    </div>
  );
}
