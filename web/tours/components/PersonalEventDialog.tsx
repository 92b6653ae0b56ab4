import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Switch,
  Textarea,
  useConfirm,
} from "../../kit";
import { auth } from "../../identity";
import { api } from "../../sync/index";
import {
  eventForm,
  eventRecord,
  newEventForm,
  PERSONAL_COLOURS,
  type PersonalEventForm,
} from "../personalEvents";

type Row = Record<string, unknown>;

/** What the dialog opens on: a day for a new event, or a stored event to edit. */
export type PersonalEventTarget = { date: string } | { event: Row };

function Field({
  id,
  label,
  children,
}: {
  id: string;
  label: string;
  children: React.ReactNode;
}) {
  return (
    <div className="grid gap-1">
      <Label htmlFor={id}>{label}</Label>
      {children}
    </div>
  );
}

/** "Add personal event" / "Edit personal event": the user's own entries in My Calendar. */
export function PersonalEventDialog({
  target,
  onClose,
  onSaved,
}: {
  target: PersonalEventTarget;
  onClose: () => void;
  onSaved: () => void;
}) {
  const confirm = useConfirm();
  const editing = "event" in target ? target.event : null;
  const [form, setForm] = useState<PersonalEventForm>(() =>
    editing
      ? eventForm(editing)
      : newEventForm((target as { date: string }).date),
  );
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<PersonalEventForm>) =>
    setForm((f) => ({ ...f, ...patch }));

  const save = async () => {
    setSaving(true);
    try {
      const made = eventRecord(form);
      if ("error" in made) throw new Error(made.error);
      if (editing)
        await api.entities.PersonalEvent.update(
          String(editing.id),
          made.record,
        );
      else {
        const me = await auth.me();
        await api.entities.PersonalEvent.create({
          ...made.record,
          user_id: me.id,
        });
      }
      onSaved();
      onClose();
    } catch (e) {
      window.alert(
        e instanceof Error && e.message ? e.message : "Could not save event",
      );
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!editing) return;
    const yes = await confirm({
      title: "Delete event?",
      message: `Delete "${String(editing.title ?? "")}" from your personal calendar? This cannot be undone.`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.PersonalEvent.delete(String(editing.id));
      onSaved();
      onClose();
    } catch (e) {
      window.alert(
        e instanceof Error && e.message ? e.message : "Could not save event",
      );
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>
            {editing ? "Edit personal event" : "Add personal event"}
          </DialogTitle>
        </DialogHeader>
        <div className="grid gap-3">
          <Field id="pe-title" label="Title">
            <Input
              id="pe-title"
              placeholder="Dentist appointment, holiday, etc."
              value={form.title}
              onChange={(e) => set({ title: e.target.value })}
            />
          </Field>
          <div className="flex items-center gap-2">
            <Switch
              id="pe-all-day"
              checked={form.allDay}
              onCheckedChange={(v) => set({ allDay: v === true })}
            />
            <Label htmlFor="pe-all-day">All day</Label>
          </div>
          {form.allDay ? (
            <div className="grid grid-cols-2 gap-2">
              <Field id="pe-start" label="Start">
                <Input
                  id="pe-start"
                  type="date"
                  value={form.start}
                  onChange={(e) => set({ start: e.target.value })}
                />
              </Field>
              <Field id="pe-end" label="End (optional)">
                <Input
                  id="pe-end"
                  type="date"
                  value={form.end}
                  onChange={(e) => set({ end: e.target.value })}
                />
              </Field>
            </div>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              <Field id="pe-starts" label="Starts">
                <Input
                  id="pe-starts"
                  type="datetime-local"
                  value={form.startsAt}
                  onChange={(e) => set({ startsAt: e.target.value })}
                />
              </Field>
              <Field id="pe-ends" label="Ends">
                <Input
                  id="pe-ends"
                  type="datetime-local"
                  value={form.endsAt}
                  onChange={(e) => set({ endsAt: e.target.value })}
                />
              </Field>
            </div>
          )}
          <Field id="pe-location" label="Location (optional)">
            <Input
              id="pe-location"
              value={form.location}
              onChange={(e) => set({ location: e.target.value })}
            />
          </Field>
          <Field id="pe-colour" label="Colour">
            <select
              id="pe-colour"
              className="h-9 rounded border px-2 text-sm"
              value={form.color}
              onChange={(e) => set({ color: e.target.value })}
            >
              {PERSONAL_COLOURS.map(([label, hex]) => (
                <option key={hex} value={hex}>
                  {label}
                </option>
              ))}
            </select>
          </Field>
          <Field id="pe-notes" label="Notes (optional)">
            <Textarea
              id="pe-notes"
              value={form.notes}
              onChange={(e) => set({ notes: e.target.value })}
            />
          </Field>
          <div className="flex justify-end gap-2">
            {editing && (
              <Button
                variant="destructive"
                className="mr-auto"
                onClick={() => remove()}
              >
                Delete
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button disabled={saving} onClick={() => save()}>
              {saving ? "Saving..." : editing ? "Save" : "Add event"}
            </Button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
