import { Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Button,
  Input,
  Label,
  Textarea,
  toast,
  useConfirm,
  useOnceSubmit,
  formatMoney,
} from "../../../kit";
import { failureText, repo } from "../artistData";
import type { Row } from "../artistRoster";
import {
  crewFormFromRecord,
  crewRecordFromForm,
  EMPTY_CREW_FORM,
  type CrewForm,
} from "../crewForm";

const FIELDS: { key: keyof CrewForm; label: string; type?: string }[] = [
  { key: "crew_name", label: "Crew Name *" },
  { key: "role", label: "Role" },
  { key: "show_day_rate", label: "Show Day Rate (£)", type: "number" },
  { key: "travel_day_rate", label: "Travel Day Rate (£)", type: "number" },
  { key: "per_diem_rate", label: "Per Diem (£)", type: "number" },
];
const HOME_FIELDS: { key: keyof CrewForm; label: string }[] = [
  { key: "home_location", label: "Home Address / City" },
  { key: "nearest_major_station", label: "Nearest Major Station" },
  { key: "home_latitude", label: "Latitude (optional)" },
  { key: "home_longitude", label: "Longitude (optional)" },
];

/** The artist's default crew: the form and the list. */
export function CrewTab({
  artistName,
  crew,
  reload,
}: {
  artistName: string;
  crew: Row[];
  reload(): Promise<void>;
}) {
  const confirm = useConfirm();
  const [form, setForm] = useState<CrewForm | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const { onSubmit, busy } = useOnceSubmit(save);
  const mine = crew.filter((c) => c.artist_name === artistName);

  const field = (key: keyof CrewForm, label: string, type = "text") => (
    <div key={key} className="space-y-1">
      <Label htmlFor={`crew-${key}`}>{label}</Label>
      <Input
        id={`crew-${key}`}
        type={type}
        required={key === "crew_name"}
        value={form![key]}
        onChange={(e) => setForm({ ...form!, [key]: e.target.value })}
      />
    </div>
  );

  async function save() {
    if (!form || !form.crew_name.trim()) return;
    try {
      const record = crewRecordFromForm(form, artistName);
      if (editing) await repo("CrewMember").update(editing, record);
      else await repo("CrewMember").create(record);
      setForm(null);
      setEditing(null);
      await reload();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function remove(c: Row) {
    const ok = await confirm({
      title: "Delete Crew Member",
      message: `Delete ${String(c.crew_name ?? "")}?`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    await repo("CrewMember").delete(String(c.id));
    await reload();
  }

  return (
    <div className="space-y-4">
      {form ? (
        <form className="space-y-3 rounded-md border p-3" onSubmit={onSubmit}>
          <div className="grid grid-cols-2 gap-3">
            {FIELDS.map((f) => field(f.key, f.label, f.type))}
          </div>
          <div className="space-y-2">
            <div className="text-sm font-semibold">
              Home Location (for Rapid Budget)
            </div>
            <div className="grid grid-cols-2 gap-3">
              {HOME_FIELDS.map((f) => field(f.key, f.label))}
            </div>
            <p className="text-xs text-muted-foreground">
              Used by Rapid Budget to calculate splitter van pickup radius and
              train costs.
            </p>
          </div>
          <div className="space-y-1">
            <Label htmlFor="crew-notes">Notes</Label>
            <Textarea
              id="crew-notes"
              value={form.notes}
              onChange={(e) => setForm({ ...form, notes: e.target.value })}
            />
          </div>
          <div className="flex gap-2">
            <Button
              type="button"
              variant="outline"
              onClick={() => (setForm(null), setEditing(null))}
            >
              Cancel
            </Button>
            <Button type="submit" disabled={busy}>
              {editing ? "Update Crew" : "Add Crew"}
            </Button>
          </div>
        </form>
      ) : (
        <Button
          onClick={() => (setEditing(null), setForm({ ...EMPTY_CREW_FORM }))}
        >
          <Plus className="mr-1 h-4 w-4" />
          Add Crew
        </Button>
      )}
      {mine.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No crew members yet. Add one above.
        </p>
      ) : (
        mine.map((c) => (
          <div
            key={String(c.id)}
            className="rounded-md border p-3 text-sm"
            data-testid="crew-member"
          >
            <div className="flex items-start justify-between">
              <div>
                <div className="font-medium">{String(c.crew_name ?? "")}</div>
                {!!c.role && (
                  <div className="text-muted-foreground">{String(c.role)}</div>
                )}
              </div>
              <div className="flex gap-1">
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Edit crew member"
                  onClick={() => (
                    setEditing(String(c.id)),
                    setForm(crewFormFromRecord(c))
                  )}
                >
                  <Pencil className="h-4 w-4" />
                </Button>
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Delete crew member"
                  onClick={() => remove(c)}
                >
                  <Trash2 className="h-4 w-4" />
                </Button>
              </div>
            </div>
            <div className="mt-1 flex flex-wrap gap-3">
              <span>Show Day: {formatMoney(c.show_day_rate)}</span>
              <span>Travel Day: {formatMoney(c.travel_day_rate)}</span>
              <span>Per Diem: {formatMoney(c.per_diem_rate)}</span>
            </div>
            {(!!c.home_location || !!c.nearest_major_station) && (
              <div className="text-xs text-muted-foreground">
                {[c.home_location, c.nearest_major_station]
                  .filter(Boolean)
                  .map(String)
                  .join(" · ")}
              </div>
            )}
            {!!c.notes && <div className="text-xs">{String(c.notes)}</div>}
          </div>
        ))
      )}
    </div>
  );
}
