import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MoreVertical, Pencil, Trash2 } from "lucide-react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  RichTextDisplay,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { SharedAppGroup } from "../../messages";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList, useRefresh, useTourIndex } from "../data";
import type { DayContext } from "../dayContext";
import {
  emptyScheduleForm,
  formatDuration,
  formOfItem,
  hhmm,
  itemDuration,
  navigationTarget,
  nowLine,
  sameRecord,
  sameRecords,
  scheduleRecord,
  sortSchedule,
} from "../schedule";
import { clockInZone } from "../../places";
import { familyColours, getItemTypeConfig, type Row } from "../vocabulary";
import { TypeBadge } from "./icons";
import { NavigateButton } from "../../maps/NavigateButton";
import { ReminderButton } from "./ReminderButton";
import { ScheduleForm } from "./ScheduleForm";
import { SELECT_SOMEONE, visibilityComplete } from "./VisibilitySelector";
import { TemplatesMenu } from "./Templates";

const log = createLogger("QuelvarSchedule");

/** A phone's home-screen widget shows the schedule; it is told to reload after each write. */
const reloadWidgets = () => void SharedAppGroup.reloadWidgets().catch(() => {});

/** The current minute and date in a zone, ticking on each minute boundary. */
function useZoneClock(zone: string | null) {
  const [clock, setClock] = useState(() => clockInZone(zone));
  useEffect(() => {
    setClock(clockInZone(zone));
    let interval: ReturnType<typeof setInterval> | undefined;
    const wait = Math.max(100, 60_000 - (Date.now() % 60_000));
    const first = setTimeout(() => {
      setClock(clockInZone(zone));
      interval = setInterval(() => setClock(clockInZone(zone)), 60_000);
    }, wait);
    return () => {
      clearTimeout(first);
      if (interval) clearInterval(interval);
    };
  }, [zone]);
  return clock;
}

/** Row style: the wide layout's rows, or the narrow layout's "comfort" and "compact". */
export type RowStyle = "wide" | "comfort" | "compact";

export function ScheduleTab({
  ctx,
  rowStyle = "wide",
}: {
  ctx: DayContext;
  rowStyle?: RowStyle;
}) {
  const { tourId, venueId, date, user, users, permission } = ctx;
  const confirm = useConfirm();
  const refresh = useRefresh();
  const index = useTourIndex("QuelvarScheduleItem", tourId);
  const itemsQuery = useDayList("QuelvarScheduleItem", tourId, venueId, {
    live: true,
    placeholder: index.data?.get(venueId),
  });
  const travel = useDayList("QuelvarTravelInfo", tourId, venueId, {
    limit: 50,
  });
  const canEdit = user.role === "admin" || isManager(permission);
  const [adding, setAdding] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [form, setForm] = useState(emptyScheduleForm);
  const [selected, setSelected] = useState<string[]>([]);
  const [added, setAdded] = useState<Row[]>([]);
  useEffect(() => {
    setAdding(false);
    setEditingId(null);
    setSelected([]);
    setAdded([]);
  }, [venueId]);

  const all = useMemo(() => {
    const read = itemsQuery.data ?? [];
    return [...read, ...added.filter((a) => !read.some((r) => r.id === a.id))];
  }, [itemsQuery.data, added]);
  const items = useMemo(
    () =>
      sortSchedule(all.filter((i) => visibleByUser(i, user.id, permission))),
    [all, user.id, permission],
  );
  const clock = useZoneClock(ctx.zone);
  const line = useMemo(
    () =>
      ctx.zone && clock.date === date.date
        ? nowLine(items, clock.minutes)
        : null,
    [ctx.zone, clock, date.date, items],
  );

  const close = () => {
    setAdding(false);
    setEditingId(null);
    setForm(emptyScheduleForm());
  };
  const save = async () => {
    if (!visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const record = scheduleRecord(form, tourId, venueId, !!editingId);
    log.info("Saving schedule item with data:", record);
    try {
      if (editingId)
        await repo("QuelvarScheduleItem").update(editingId, record);
      else {
        const created = await repo("QuelvarScheduleItem").create(record);
        setAdded((a) => [...a, created]);
      }
      close();
      reloadWidgets();
      await refresh("QuelvarScheduleItem");
    } catch (e) {
      // The form stays open with what was typed, so the user can save again.
      log.error("Failed to save schedule item:", e);
      toast({
        variant: "destructive",
        title: "Could not save the schedule item",
        description: e instanceof Error ? e.message : String(e),
      });
    }
  };
  const remove = async (ids: string[], title: string, message: string) => {
    if (
      !(await confirm({
        title,
        message,
        confirmText: "Delete",
        destructive: true,
      }))
    )
      return;
    for (const id of ids) await repo("QuelvarScheduleItem").delete(id);
    setAdded((a) => a.filter((x) => !ids.includes(x.id)));
    setSelected([]);
    reloadWidgets();
    await refresh("QuelvarScheduleItem");
  };

  // Rows are memoised: a refresh that brings the same records, or a minute of the clock, redraws
  // only the rows that changed, so the callbacks they get must keep their identity.
  const removeLatest = useRef(remove);
  removeLatest.current = remove;
  const selectItem = useCallback(
    (id: string, on: boolean) =>
      setSelected((s) => (on ? [...s, id] : s.filter((x) => x !== id))),
    [],
  );
  const editItem = useCallback((item: Row) => {
    setAdding(false);
    setForm(formOfItem(item));
    setEditingId(item.id);
  }, []);
  const deleteItem = useCallback(
    (item: Row) =>
      void removeLatest.current([item.id], "Delete Item", "Delete this item?"),
    [],
  );

  return (
    <section aria-label="Schedule" className="space-y-2">
      {canEdit && (
        <div className="flex flex-wrap gap-2">
          <Button
            size="sm"
            onClick={() => {
              setEditingId(null);
              setForm(emptyScheduleForm());
              setAdding(true);
            }}
          >
            Add
          </Button>
          <TemplatesMenu ctx={ctx} />
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              setSelected(selected.length ? [] : all.map((i) => i.id))
            }
          >
            {selected.length ? "Deselect" : "Select All"}
          </Button>
          {selected.length > 0 && (
            <Button
              size="sm"
              variant="destructive"
              onClick={() =>
                void remove(
                  selected,
                  "Delete Schedule Items",
                  `Delete ${selected.length} items?`,
                )
              }
            >
              Delete ({selected.length})
            </Button>
          )}
        </div>
      )}
      {adding && (
        <ScheduleForm
          form={form}
          setForm={setForm}
          editing={false}
          users={users}
          onCancel={close}
          onSave={() => save()}
        />
      )}
      {items.length === 0 && (
        <div className="p-4 text-center text-sm text-slate-500">
          <p>No schedule yet</p>
          {canEdit && <p>Add items to build the day's schedule</p>}
        </div>
      )}
      <ul className="space-y-1">
        {items.map((item) =>
          editingId === item.id ? (
            <li key={item.id}>
              <ScheduleForm
                form={form}
                setForm={setForm}
                editing
                narrow={rowStyle !== "wide"}
                users={users}
                onCancel={close}
                onSave={() => save()}
              />
            </li>
          ) : (
            <ScheduleRow
              key={item.id}
              item={item}
              showDate={date.date}
              tourName={ctx.tour.name as string | null}
              venueName={date.raw.name as string | null}
              rowStyle={rowStyle}
              travel={travel.data ?? NO_ROWS}
              state={line?.states.get(item.id)}
              progress={line?.currentId === item.id ? line.progress : null}
              now={line?.currentId === item.id ? clock.minutes : 0}
              canEdit={canEdit}
              selected={selected.includes(item.id)}
              onSelect={selectItem}
              onEdit={editItem}
              onDelete={deleteItem}
            />
          ),
        )}
      </ul>
    </section>
  );
}

const NO_ROWS: Row[] = [];

/**
 * A row is drawn again only when what it shows changed: a read that brings equal records (the
 * date's first read after its quick local picture, each refresh) leaves it as it is.
 */
const sameRowProps = (
  a: Parameters<typeof ScheduleRowView>[0],
  b: Parameters<typeof ScheduleRowView>[0],
) =>
  (Object.keys(a) as (keyof typeof a)[]).every((k) =>
    k === "item"
      ? sameRecord(a.item, b.item)
      : k === "travel"
        ? sameRecords(a.travel, b.travel)
        : Object.is(a[k], b[k]),
  ) && Object.keys(a).length === Object.keys(b).length;

const ScheduleRow = memo(ScheduleRowView, sameRowProps);

function ScheduleRowView({
  item,
  showDate,
  tourName,
  venueName,
  rowStyle,
  travel,
  state,
  progress,
  now,
  canEdit,
  selected,
  onSelect,
  onEdit,
  onDelete,
}: {
  item: Row;
  showDate: string;
  tourName: string | null;
  venueName: string | null;
  rowStyle: RowStyle;
  travel: Row[];
  state?: string;
  progress: number | null;
  now: number;
  canEdit: boolean;
  selected: boolean;
  onSelect: (id: string, on: boolean) => void;
  onEdit: (item: Row) => void;
  onDelete: (item: Row) => void;
}) {
  const type = getItemTypeConfig(item.item_type);
  const border =
    (item.custom_color as string) || familyColours(type.colour).border;
  const duration = itemDuration(item, travel);
  const target = navigationTarget(item, travel);
  const dash = rowStyle === "compact" ? " – " : " - ";
  const time = item.end_time
    ? `${hhmm(item.start_time)}${dash}${hhmm(item.end_time)}`
    : hhmm(item.start_time);
  const offset = item.date_offset;
  const dayBadge = (label: string) => (
    <span className="rounded bg-slate-200 px-1 text-xs text-slate-700">
      {label}
    </span>
  );
  const h = Math.floor(now / 60) % 24;
  const nowText = `${String(h).padStart(2, "0")}:${String(now % 60).padStart(2, "0")}`;
  return (
    <li
      data-testid="schedule-row"
      data-state={state ?? ""}
      className="relative flex gap-2 rounded border-l-4 bg-white/5 p-2"
      style={{ borderLeftColor: border, opacity: state === "done" ? 0.5 : 1 }}
    >
      {progress !== null && (
        <div
          data-testid="now-line"
          className="pointer-events-none absolute left-0 right-0 h-0.5 bg-red-600 transition-all duration-[400ms]"
          style={{ top: `${progress * 100}%` }}
        >
          <span className="absolute -left-1 -top-1 h-2 w-2 rounded-full bg-red-600" />
          <span className="absolute right-0 -top-3 text-[10px] font-bold text-red-600">
            NOW {nowText}
          </span>
        </div>
      )}
      {canEdit && (
        <input
          type="checkbox"
          aria-label={`Select ${String(item.title)}`}
          checked={selected}
          onChange={(e) => onSelect(item.id, e.target.checked)}
        />
      )}
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span
            className={
              rowStyle === "comfort"
                ? "font-mono text-lg font-bold text-orange-500"
                : "font-mono"
            }
            data-testid="schedule-time"
          >
            {time}
          </span>
          {duration !== null && (
            <span
              className="text-xs text-slate-500"
              data-testid="schedule-duration"
            >
              ({formatDuration(duration)})
            </span>
          )}
          {offset === "day_before" &&
            dayBadge(rowStyle === "compact" ? "-1" : "Day Before")}
          {offset === "day_after" &&
            dayBadge(rowStyle === "compact" ? "+1" : "Day After")}
          {rowStyle === "compact" ? (
            <TypeBadge item={item} showLabel={false} />
          ) : (
            rowStyle === "wide" &&
            type.key !== "general" && <TypeBadge item={item} />
          )}
          <span className="font-medium">{String(item.title ?? "")}</span>
        </div>
        {rowStyle !== "compact" &&
          typeof item.description === "string" &&
          item.description && (
            <RichTextDisplay content={item.description} className="text-sm" />
          )}
      </div>
      <div className="flex gap-1">
        {target && (
          <NavigateButton
            compact
            address={target.address}
            latitude={target.latitude}
            longitude={target.longitude}
            label={target.label}
            title={`Navigate to ${target.label}`}
          />
        )}
        {!!item.start_time && (
          <ReminderButton
            item={item}
            showDate={showDate}
            tourName={tourName}
            venueName={venueName}
          />
        )}
        {canEdit && rowStyle === "comfort" && (
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button size="icon" variant="ghost" title="More">
                <MoreVertical className="h-4 w-4" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              <DropdownMenuItem onSelect={() => onEdit(item)}>
                Edit
              </DropdownMenuItem>
              <DropdownMenuItem onSelect={() => onDelete(item)}>
                Delete
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        )}
        {canEdit && rowStyle !== "comfort" && (
          <>
            <Button
              size="icon"
              variant="ghost"
              title="Edit"
              onClick={() => onEdit(item)}
            >
              <Pencil className="h-4 w-4" />
            </Button>
            <Button
              size="icon"
              variant="ghost"
              title="Delete"
              onClick={() => onDelete(item)}
            >
              <Trash2 className="h-4 w-4" />
            </Button>
          </>
        )}
      </div>
    </li>
  );
}
