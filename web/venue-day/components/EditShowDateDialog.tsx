import { useEffect, useState } from "react";
import { Pencil } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { repo, type TourDate } from "../data";
import { dayDifference, shiftedStay } from "../tourDates";
import type { Row } from "../vocabulary";

const log = createLogger("EditShowDateDialog");
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** "Change show date": moves the date, and (ticked) the hotel nights and travel on it. */
export function EditShowDateDialog({
  date,
  dates,
  tourId,
  onChanged,
}: {
  date: TourDate;
  dates: TourDate[];
  tourId: string;
  onChanged: () => Promise<unknown>;
}) {
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState(date.date);
  const [shift, setShift] = useState(true);
  const [saving, setSaving] = useState(false);
  const [stays, setStays] = useState<Row[]>([]);
  const [travel, setTravel] = useState<Row[]>([]);
  useEffect(() => {
    if (!open) return;
    setValue(date.date);
    setShift(true);
    void repo("QuelvarAccommodation")
      .filter({ tour_id: tourId }, undefined, 500)
      .then((all) =>
        setStays(
          all.filter(
            (s) =>
              s.check_in_date === date.date || s.check_out_date === date.date,
          ),
        ),
      )
      .catch(() => setStays([]));
    void repo("QuelvarTravelInfo")
      .filter({ tour_id: tourId, venue_id: date.id }, undefined, 100)
      .then((all) => setTravel(all.filter((t) => t.date === date.date)))
      .catch(() => setTravel([]));
  }, [open, date, tourId]);
  const diff = value ? dayDifference(date.date, value) : 0;
  const clash = dates.find((d) => d.id !== date.id && d.date === value);
  const save = async () => {
    if (value === date.date) return setOpen(false);
    setSaving(true);
    try {
      await repo("QuelvarTourDate").update(date.id, { date: value });
      if (shift && diff !== 0) {
        for (const s of stays) {
          const moved = shiftedStay(s, date.date, value);
          if (moved) await repo("QuelvarAccommodation").update(s.id, moved);
        }
        for (const t of travel)
          await repo("QuelvarTravelInfo").update(t.id, { date: value });
      }
      await onChanged();
      toast({ title: `Show date updated to ${value}` });
      setOpen(false);
    } catch (e) {
      log.error("Failed to update show date:", e);
      toast({
        variant: "destructive",
        title: "Could not update date",
        description: String((e as Error)?.message ?? e),
      });
    } finally {
      setSaving(false);
    }
  };
  return (
    <>
      <Button
        size="icon"
        variant="ghost"
        title="Change this show's date"
        onClick={() => setOpen(true)}
      >
        <Pencil className="h-4 w-4" />
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Change show date</DialogTitle>
          </DialogHeader>
          <p className="text-sm">Current date: {date.date || "—"}</p>
          <Label htmlFor="new-show-date">New date</Label>
          <Input
            id="new-show-date"
            type="date"
            value={value}
            onChange={(e) => setValue(e.target.value)}
          />
          {clash && (
            <p className="text-sm text-amber-600">
              You already have another show on {value} ({clash.name}). Is this
              correct?
            </p>
          )}
          {diff !== 0 && (stays.length > 0 || travel.length > 0) && (
            <label className="flex gap-2 text-sm">
              <input
                type="checkbox"
                checked={shift}
                onChange={(e) => setShift(e.target.checked)}
              />
              Also shift{" "}
              {stays.length > 0 && plural(stays.length, "hotel night")}
              {stays.length > 0 && travel.length > 0 && " and "}
              {travel.length > 0 &&
                plural(travel.length, "travel item")} by{" "}
              {`${diff > 0 ? "+" : ""}${diff} ${Math.abs(diff) === 1 ? "day" : "days"}`}
            </label>
          )}
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button
              disabled={saving || value === date.date || !value}
              onClick={() => save()}
            >
              {saving ? "Saving…" : "Save"}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
