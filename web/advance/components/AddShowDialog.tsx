import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "../../kit";
import { DAY_TYPES } from "../../places";
import { createLogger, messageOf } from "../../data/logger";
import { insertRow } from "../data";

const logger = createLogger("advance");
const EMPTY = {
  date: "",
  day_type: "show_day",
  name: "",
  city: "",
  country: "",
};

/** "Add show day": a new tour date made from the advance page. */
export function AddShowDialog({
  open,
  onOpenChange,
  tourId,
  onAdded,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tourId: string;
  onAdded: () => void;
}) {
  const [form, setForm] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const set =
    (k: keyof typeof EMPTY) =>
    (e: React.ChangeEvent<HTMLInputElement | HTMLSelectElement>) =>
      setForm((f) => ({ ...f, [k]: e.target.value }));
  const ready =
    form.date && form.name.trim() && form.city.trim() && form.country.trim();
  const add = async () => {
    setBusy(true);
    try {
      const now = new Date().toISOString();
      await insertRow("tour_dates", {
        id: crypto.randomUUID(),
        tour_id: tourId,
        ...form,
        created_at: now,
        updated_at: now,
      });
      setForm(EMPTY);
      onAdded();
      onOpenChange(false);
    } catch (e) {
      logger.error("[Advance] adding a date failed:", e);
      window.alert(messageOf(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add New Date</DialogTitle>
        </DialogHeader>
        <div className="space-y-3">
          <div>
            <Label htmlFor="add-date">Date *</Label>
            <Input
              id="add-date"
              type="date"
              value={form.date}
              onChange={set("date")}
            />
          </div>
          <div>
            <Label htmlFor="add-type">Day Type</Label>
            <select
              id="add-type"
              className="w-full rounded border bg-transparent px-2 py-1"
              value={form.day_type}
              onChange={set("day_type")}
            >
              {DAY_TYPES.map((t) => (
                <option key={t.key} value={t.key}>
                  {t.label}
                </option>
              ))}
            </select>
          </div>
          <div>
            <Label htmlFor="add-name">Venue Name *</Label>
            <Input
              id="add-name"
              placeholder="O2 Academy"
              value={form.name}
              onChange={set("name")}
            />
          </div>
          <div>
            <Label htmlFor="add-city">City *</Label>
            <Input
              id="add-city"
              placeholder="London"
              value={form.city}
              onChange={set("city")}
            />
          </div>
          <div>
            <Label htmlFor="add-country">Country *</Label>
            <Input
              id="add-country"
              placeholder="GB"
              value={form.country}
              onChange={set("country")}
            />
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={!ready || busy} onClick={() => add()}>
            Add Date
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
