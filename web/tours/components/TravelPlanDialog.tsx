import { useEffect, useState, type FormEvent } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Textarea,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { drainSoon } from "../../road/index";
import { api } from "../../sync/index";
import { TRAVEL_METHODS, type TravelPlan } from "../travelPlans";

const logger = createLogger("TravelPlans");

const FIELDS = [
  "crew_name",
  "travel_method",
  "departs_from",
  "arrives_to",
  "departs_at",
  "arrives_at",
  "provider",
  "carrier_number",
  "booking_ref",
  "notes",
] as const;
type Fields = Record<(typeof FIELDS)[number], string>;
const blank = (): Fields => ({
  ...(Object.fromEntries(FIELDS.map((k) => [k, ""])) as Fields),
  travel_method: "flight",
});

export const select = "h-9 rounded border px-2 text-sm";

/** The trip's fields, filled from the plan being edited each time the dialog opens. */
function TravelPlanForm({
  tourId,
  plan,
  crewNames,
  onClose,
  onSaved,
}: {
  tourId: string;
  plan: TravelPlan | null;
  crewNames: string[];
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const [fields, setFields] = useState<Fields>(() =>
    plan
      ? (Object.fromEntries(
          FIELDS.map((k) => [k, String(plan[k] ?? "")]),
        ) as Fields)
      : blank(),
  );
  const save = async (e: FormEvent) => {
    e.preventDefault();
    const record = { ...fields, crew_name: fields.crew_name.trim() };
    try {
      if (plan?.id) await api.entities.TravelPlan.update(plan.id, record);
      else await api.entities.TravelPlan.create({ ...record, tour_id: tourId });
      drainSoon();
      onClose();
      await onSaved();
    } catch (err) {
      logger.error("[TravelPlans] Save failed:", err);
    }
  };
  const field = (k: keyof Fields) => ({
    value: fields[k],
    onChange: (
      e: React.ChangeEvent<
        HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement
      >,
    ) => setFields((f) => ({ ...f, [k]: e.target.value })),
  });
  return (
    <form className="grid gap-3 md:grid-cols-2" onSubmit={(e) => void save(e)}>
      <div className="md:col-span-2">
        <Label htmlFor="travel-crew">Crew Member *</Label>
        <Input
          id="travel-crew"
          required
          list="travel-crew-names"
          placeholder="Select or type name"
          {...field("crew_name")}
        />
        <datalist id="travel-crew-names">
          {crewNames.map((n) => (
            <option key={n} value={n} />
          ))}
        </datalist>
      </div>
      <div>
        <Label htmlFor="travel-method">Travel Method *</Label>
        <select
          id="travel-method"
          required
          className={`${select} w-full`}
          {...field("travel_method")}
        >
          {TRAVEL_METHODS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </div>
      <div>
        <Label htmlFor="travel-from">Departs From *</Label>
        <Input id="travel-from" required {...field("departs_from")} />
      </div>
      <div>
        <Label htmlFor="travel-to">Arrives To</Label>
        <Input id="travel-to" {...field("arrives_to")} />
      </div>
      <div>
        <Label htmlFor="travel-departs">Departure Time *</Label>
        <Input
          id="travel-departs"
          type="datetime-local"
          required
          {...field("departs_at")}
        />
      </div>
      <div>
        <Label htmlFor="travel-arrives">Arrival Time</Label>
        <Input
          id="travel-arrives"
          type="datetime-local"
          {...field("arrives_at")}
        />
      </div>
      <div>
        <Label htmlFor="travel-provider">Provider</Label>
        <Input id="travel-provider" {...field("provider")} />
      </div>
      <div>
        <Label htmlFor="travel-carrier">Carrier No.</Label>
        <Input id="travel-carrier" {...field("carrier_number")} />
      </div>
      <div>
        <Label htmlFor="travel-ref">Booking Ref</Label>
        <Input id="travel-ref" {...field("booking_ref")} />
      </div>
      <div className="md:col-span-2">
        <Label htmlFor="travel-notes">Notes</Label>
        <Textarea id="travel-notes" {...field("notes")} />
      </div>
      <div className="flex justify-end gap-2 md:col-span-2">
        <Button type="button" variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button type="submit">
          {plan?.id ? "Update Travel Plan" : "Add Travel Plan"}
        </Button>
      </div>
    </form>
  );
}

/** "Add Travel" and "Edit": the dialog, with the crew's names offered for the traveller. */
export function TravelPlanDialog({
  tourId,
  editing,
  onClose,
  onSaved,
}: {
  tourId: string;
  /** The plan being edited (null: a new one); null while the dialog is closed. */
  editing: { plan: TravelPlan | null } | null;
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const [crewNames, setCrewNames] = useState<string[]>([]);
  useEffect(() => {
    void api.entities.CrewMember.list()
      .catch(() => [])
      .then((crew) =>
        setCrewNames(
          [
            ...new Set(
              crew.map((c) => String(c.name ?? "").trim()).filter(Boolean),
            ),
          ].sort((a, b) => a.localeCompare(b)),
        ),
      );
  }, []);
  return (
    <Dialog open={!!editing} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>
            {editing?.plan?.id ? "Edit Travel" : "Add Travel Plan"}
          </DialogTitle>
        </DialogHeader>
        <TravelPlanForm
          tourId={tourId}
          plan={editing?.plan ?? null}
          crewNames={crewNames}
          onClose={onClose}
          onSaved={onSaved}
        />
      </DialogContent>
    </Dialog>
  );
}
