import { useState } from "react";
import { DayPicker } from "react-day-picker";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
} from "../../kit";
import { localToday } from "../tourDates";

const ymd = (d: Date) => localToday(d);

/** "Add": pick several days on a month calendar; the tour's existing dates are disabled. */
export function AddDatesDialog({
  existing,
  onAdd,
}: {
  existing: string[];
  onAdd: (days: string[]) => Promise<void>;
}) {
  const [open, setOpen] = useState(false);
  const [days, setDays] = useState<Date[]>([]);
  const n = days.length;
  return (
    <>
      <Button
        size="sm"
        onClick={() => {
          setDays([]);
          setOpen(true);
        }}
      >
        Add
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Select Dates ({n} selected)</DialogTitle>
          </DialogHeader>
          <DayPicker
            mode="multiple"
            selected={days}
            onSelect={(d) => setDays(d ?? [])}
            disabled={(d) => existing.includes(ymd(d))}
          />
          <p className="text-sm">
            Click dates to select. Already added dates are disabled.
          </p>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button
              disabled={n === 0}
              onClick={() =>
                onAdd(days.map(ymd).sort()).then(() => setOpen(false))
              }
            >
              Add {n} {n === 1 ? "Date" : "Dates"}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
