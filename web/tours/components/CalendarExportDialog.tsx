import { useMemo, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  saveExcel,
  savedOrThrow,
} from "../../kit";
import { DAY_TYPES, localDate, type CalendarEntry } from "../calendarEntries";
import { calendarWorkbook, exportRows } from "../calendarWorkbook";

/** "Export calendar to spreadsheet": range, artists and day types, then one workbook. */
export function CalendarExportDialog({
  open,
  onOpenChange,
  entries,
  artists,
  visibleArtists,
  dayTypes,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  entries: CalendarEntry[];
  artists: { id: string; name: string }[];
  visibleArtists: string[];
  dayTypes: string[];
}) {
  const tourDates = entries.filter((e) => !e.personal);
  const today = localDate(new Date());
  const [from, setFrom] = useState(tourDates[0]?.date ?? today);
  const [to, setTo] = useState(tourDates[tourDates.length - 1]?.date ?? today);
  const [chosen, setChosen] = useState(() => new Set(visibleArtists));
  const [types, setTypes] = useState(() => new Set(dayTypes));
  const [busy, setBusy] = useState(false);
  const rows = useMemo(
    () => exportRows(tourDates, from, to, chosen, types),
    [tourDates, from, to, chosen, types],
  );
  const toggle = (set: Set<string>, key: string) => {
    const next = new Set(set);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  };
  const run = async () => {
    setBusy(true);
    try {
      const wrote = await savedOrThrow(
        saveExcel(
          await calendarWorkbook(rows),
          `Calendar_${from}_to_${to}.xlsx`,
        ),
      );
      if (wrote) onOpenChange(false);
    } catch (e) {
      window.alert(
        `Failed to export calendar: ${e instanceof Error ? e.message : String(e)}`,
      );
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent data-testid="calendar-export">
        <DialogHeader>
          <DialogTitle>Export calendar to spreadsheet</DialogTitle>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-3">
          <div>
            <Label htmlFor="cal-from">From</Label>
            <Input
              id="cal-from"
              type="date"
              value={from}
              onChange={(e) => setFrom(e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor="cal-to">To</Label>
            <Input
              id="cal-to"
              type="date"
              value={to}
              onChange={(e) => setTo(e.target.value)}
            />
          </div>
        </div>
        <div className="space-y-1 text-sm">
          <div className="flex gap-2">
            <span className="font-medium">Artists</span>
            <button
              type="button"
              onClick={() => setChosen(new Set(artists.map((a) => a.id)))}
            >
              All
            </button>
            <button type="button" onClick={() => setChosen(new Set())}>
              None
            </button>
          </div>
          <div className="flex flex-wrap gap-2">
            {artists.map((a) => (
              <label key={a.id} className="flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={chosen.has(a.id)}
                  onChange={() => setChosen(toggle(chosen, a.id))}
                />
                {a.name}
              </label>
            ))}
          </div>
          <span className="font-medium">Day types</span>{" "}
          <span>{types.size === 0 ? "All" : `${types.size} selected`}</span>
          <div className="flex flex-wrap gap-2">
            {DAY_TYPES.map(([key, label]) => (
              <label key={key} className="flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={types.has(key)}
                  onChange={() => setTypes(toggle(types, key))}
                />
                {label}
              </label>
            ))}
          </div>
        </div>
        <p className="text-sm" data-testid="export-count">
          {rows.length} {rows.length === 1 ? "row" : "rows"} will be exported.
        </p>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy || rows.length === 0} onClick={() => run()}>
            {busy ? "Exporting…" : "Export .xlsx"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
