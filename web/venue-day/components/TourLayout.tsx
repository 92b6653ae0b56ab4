// The frames of the tour page's two layouts: collapsible panels on wide screens, and on narrow
// ones a date card above the tabs with a dialog listing every date.
import { useEffect, useRef, useState } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../../kit";
import type { TourDate } from "../data";
import type { DayTypes } from "../dayTypes";
import { pickDefaultDate } from "../tourDates";
import { DateCard } from "./DateCard";

/** Whether a media query matches, following changes. */
export function useMedia(query: string): boolean {
  const [hit, setHit] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const m = window.matchMedia(query);
    const on = () => setHit(m.matches);
    on();
    m.addEventListener("change", on);
    return () => m.removeEventListener("change", on);
  }, [query]);
  return hit;
}

/** Three columns of panels beside the rail need a wide screen; below it the tabs serve. */
export const PANELS_QUERY = "(min-width: 1536px)";
/** Phone-sized screens lose the rail and the hero card for a date card and a date list. */
export const NARROW_QUERY = "(max-width: 767px)";

const COLLAPSED_KEY = "quelvar_collapsed";

function readCollapsed(): Record<string, boolean> {
  try {
    const v = JSON.parse(
      localStorage.getItem(COLLAPSED_KEY) ?? "{}",
    ) as unknown;
    return v && typeof v === "object" ? (v as Record<string, boolean>) : {};
  } catch {
    return {};
  }
}

/** Collapsed panels of the wide layout, kept across visits. */
export function useCollapsedPanels() {
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const toggle = (key: string) =>
    setCollapsed((c) => {
      const next = { ...c, [key]: !c[key] };
      localStorage.setItem(COLLAPSED_KEY, JSON.stringify(next));
      return next;
    });
  return { collapsed, toggle };
}

/** A titled panel whose body folds away. */
export function Panel({
  id,
  title,
  collapsed,
  onToggle,
  children,
}: {
  id: string;
  title: string;
  collapsed: boolean;
  onToggle: (key: string) => void;
  children: React.ReactNode;
}) {
  return (
    <section
      data-panel={id}
      className="rounded-lg border bg-white/5 p-3"
      aria-label={`${title} panel`}
    >
      <button
        type="button"
        aria-expanded={!collapsed}
        className="flex w-full items-center gap-1 text-left font-semibold"
        onClick={() => onToggle(id)}
      >
        {collapsed ? (
          <ChevronRight className="h-4 w-4" />
        ) : (
          <ChevronDown className="h-4 w-4" />
        )}
        {title}
      </button>
      {!collapsed && <div className="mt-2">{children}</div>}
    </section>
  );
}

/** "Tour Dates" on narrow screens: every date; opening scrolls to today, the next, or the last. */
export function DateListDialog({
  open,
  onOpenChange,
  dates,
  dayTypes,
  selectedId,
  canEdit,
  onSelect,
  onDelete,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  dates: TourDate[];
  dayTypes: DayTypes;
  selectedId: string | null;
  canEdit: boolean;
  onSelect: (id: string) => void;
  onDelete: (d: TourDate) => void;
}) {
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    if (!open) return;
    const target = pickDefaultDate(dates)?.id;
    // The dialog's content mounts after this render.
    const t = setTimeout(() =>
      list.current
        ?.querySelector(`[data-date-id="${target}"]`)
        ?.scrollIntoView({ block: "center" }),
    );
    return () => clearTimeout(t);
  }, [open, dates]);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[85vh] overflow-hidden">
        <DialogHeader>
          <DialogTitle>Tour Dates</DialogTitle>
        </DialogHeader>
        <ol ref={list} className="max-h-[65vh] space-y-1 overflow-auto">
          {dates.map((d) => (
            <li key={d.id} data-date-id={d.id}>
              <DateCard
                date={d}
                dayType={dayTypes.config(d.day_type)}
                selected={d.id === selectedId}
                canEdit={canEdit}
                onSelect={(id) => {
                  onSelect(id);
                  onOpenChange(false);
                }}
                onDelete={onDelete}
              />
            </li>
          ))}
        </ol>
      </DialogContent>
    </Dialog>
  );
}

// Made once: building a formatter costs far more than using it, and the page draws this date
// on every switch of date.
const LONG_DATE = new Intl.DateTimeFormat("en-GB", {
  weekday: "long",
  day: "numeric",
  month: "long",
  year: "numeric",
});
export const longDate = (d: string) => {
  const at = new Date(`${d}T00:00:00`);
  return Number.isNaN(at.getTime()) ? "Invalid Date" : LONG_DATE.format(at);
};

const SCHEDULE_VIEW_KEY = "quelvar_schedule_view";
export type ScheduleView = "comfort" | "compact";

/** The narrow schedule's row style, kept across visits. */
export function useScheduleView() {
  const [view, setView] = useState<ScheduleView>(() =>
    localStorage.getItem(SCHEDULE_VIEW_KEY) === "compact"
      ? "compact"
      : "comfort",
  );
  const choose = (v: ScheduleView) => {
    localStorage.setItem(SCHEDULE_VIEW_KEY, v);
    setView(v);
  };
  return [view, choose] as const;
}

/** "View:" Comfort / Compact above the narrow schedule. */
export function ScheduleViewSwitch({
  view,
  onChange,
}: {
  view: ScheduleView;
  onChange: (v: ScheduleView) => void;
}) {
  return (
    <div className="flex items-center gap-2 text-sm" role="group">
      <span>View:</span>
      {(["comfort", "compact"] as const).map((v) => (
        <button
          key={v}
          type="button"
          aria-pressed={view === v}
          className={`rounded px-2 py-0.5 ${view === v ? "bg-orange-500 text-white" : "border"}`}
          onClick={() => onChange(v)}
        >
          {v === "comfort" ? "Comfort" : "Compact"}
        </button>
      ))}
    </div>
  );
}
