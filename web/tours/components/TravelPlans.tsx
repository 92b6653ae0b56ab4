// Tour detail's "Travel Plans" tab: the touring party's flights, trains and boats, filtered,
// grouped by day, edited in a dialog and exported as a PDF.
import {
  ChevronDown,
  ChevronRight,
  Plane,
  Ship,
  TrainFront,
  Route,
} from "lucide-react";
import {
  useCallback,
  useEffect,
  useMemo,
  useState,
  type FormEvent,
} from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  formatDate,
  Input,
  Label,
  savePdf,
  savedOrThrow,
  Textarea,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { drainSoon } from "../../road/index";
import { api } from "../../sync/index";
import {
  buildTravelPlanPdf,
  dayHeading,
  filterPlans,
  groupByDay,
  NO_FILTER,
  providerLine,
  route,
  summarise,
  timeOf,
  TRAVEL_METHODS,
  travellers,
  type TravelFilter,
  type TravelPlan,
} from "../travelPlans";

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

function MethodIcon({ method }: { method: string }) {
  const Icon =
    method === "train"
      ? TrainFront
      : method === "boat"
        ? Ship
        : method === "other"
          ? Route
          : Plane;
  return <Icon className="h-4 w-4 text-purple-500" aria-label={method} />;
}

const select = "h-9 rounded border px-2 text-sm";
const at = (v: string | null | undefined) =>
  v ? formatDate(v, "MMM d, HH:mm") : "-";

export function TravelPlans({
  tourId,
  tourName,
}: {
  tourId: string;
  tourName: string;
}) {
  const confirm = useConfirm();
  const [plans, setPlans] = useState<TravelPlan[] | null>(null);
  const [crewNames, setCrewNames] = useState<string[]>([]);
  const [filter, setFilter] = useState<TravelFilter>(NO_FILTER);
  const [closed, setClosed] = useState<Set<string>>(new Set());
  const [expanded, setExpanded] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ id: string | null } | null>(null);
  const [fields, setFields] = useState<Fields>(blank);

  const read = useCallback(async () => {
    const rows = await api.entities.TravelPlan.filter({
      tour_id: tourId,
    }).catch(() => []);
    setPlans(rows as unknown as TravelPlan[]);
  }, [tourId]);
  useEffect(() => {
    void read();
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
  }, [read]);

  const shown = useMemo(
    () => filterPlans(plans ?? [], filter),
    [plans, filter],
  );
  const groups = useMemo(() => groupByDay(shown), [shown]);
  // Every group opens again whenever the number of groups changes.
  useEffect(() => setClosed(new Set()), [groups.length]);

  if (!plans) return null;
  const sum = summarise(shown);
  const filtered = !!(filter.crew || filter.method || filter.day);

  const openDialog = (plan: TravelPlan | null) => {
    setFields(
      plan
        ? (Object.fromEntries(
            FIELDS.map((k) => [k, String(plan[k] ?? "")]),
          ) as Fields)
        : blank(),
    );
    setDialog({ id: plan?.id ?? null });
  };
  const closeDialog = () => {
    setDialog(null);
    setFields(blank());
  };
  const save = async (e: FormEvent) => {
    e.preventDefault();
    const record = { ...fields, crew_name: fields.crew_name.trim() };
    try {
      if (dialog?.id) await api.entities.TravelPlan.update(dialog.id, record);
      else await api.entities.TravelPlan.create({ ...record, tour_id: tourId });
      drainSoon();
      closeDialog();
      await read();
    } catch (err) {
      logger.error("[TravelPlans] Save failed:", err);
    }
  };
  const remove = async (plan: TravelPlan) => {
    const yes = await confirm({
      title: "Delete Travel Plan",
      message: "Delete this travel plan?",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.TravelPlan.delete(plan.id);
      drainSoon();
      await read();
    } catch (err) {
      logger.error("[TravelPlans] Delete failed:", err);
    }
  };
  const exportPdf = async () => {
    try {
      const doc = await buildTravelPlanPdf(tourName, shown);
      await savedOrThrow(savePdf(doc, `${tourName}_Travel_Plan.pdf`));
    } catch (err) {
      logger.error("[TravelPlans] PDF export failed:", err);
      toast({
        title: "Could not export the travel plan",
        description: err instanceof Error ? err.message : String(err),
        variant: "destructive",
      });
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
    <section className="space-y-4" data-testid="travel-plans">
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Traveller"
          className={select}
          value={filter.crew}
          onChange={(e) => setFilter({ ...filter, crew: e.target.value })}
        >
          <option value="">All Crew</option>
          {travellers(plans).map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
        <select
          aria-label="Travel method"
          className={select}
          value={filter.method}
          onChange={(e) => setFilter({ ...filter, method: e.target.value })}
        >
          <option value="">All Methods</option>
          {TRAVEL_METHODS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        <Input
          type="date"
          aria-label="Day"
          className="h-9 w-auto"
          value={filter.day}
          onChange={(e) => setFilter({ ...filter, day: e.target.value })}
        />
        {filtered && (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => setFilter(NO_FILTER)}
          >
            Clear
          </Button>
        )}
        <span className="flex-1" />
        <Button variant="outline" onClick={() => void exportPdf()}>
          Export PDF
        </Button>
        <Button onClick={() => openDialog(null)}>Add Travel</Button>
      </div>

      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        {[
          ["Flights", String(sum.flights)],
          ["Trains", String(sum.trains)],
          ["Travelers", String(sum.travellers)],
          ["Dates", sum.dates],
        ].map(([label, value]) => (
          <div
            key={label}
            className="rounded-lg border p-3"
            data-testid="travel-summary"
          >
            <p className="text-xs text-slate-500">{label}</p>
            <p className="text-lg font-semibold">{value}</p>
          </div>
        ))}
      </div>

      {plans.length === 0 ? (
        <div className="py-8 text-center text-sm text-slate-500">
          <p>No travel plans added yet</p>
          <button
            type="button"
            className="text-purple-600 underline"
            onClick={() => openDialog(null)}
          >
            Add your first trip
          </button>
        </div>
      ) : (
        groups.map((g) => {
          const isOpen = !closed.has(g.day);
          return (
            <div
              key={g.day}
              className="rounded-lg border"
              data-testid="travel-day"
            >
              <button
                type="button"
                className="flex w-full items-center gap-2 p-3 text-left font-semibold"
                onClick={() =>
                  setClosed((c) => {
                    const next = new Set(c);
                    if (isOpen) next.add(g.day);
                    else next.delete(g.day);
                    return next;
                  })
                }
              >
                {isOpen ? (
                  <ChevronDown className="h-4 w-4" />
                ) : (
                  <ChevronRight className="h-4 w-4" />
                )}
                <span className="flex-1">{dayHeading(g.day)}</span>
                <span className="text-xs font-normal text-slate-500">
                  {g.plans.length} items
                </span>
              </button>
              {isOpen &&
                g.plans.map((p) => (
                  <div
                    key={p.id}
                    className="border-t p-3 text-sm"
                    data-testid="travel-plan"
                  >
                    <button
                      type="button"
                      className="flex w-full flex-wrap items-center gap-3 text-left"
                      onClick={() =>
                        setExpanded(expanded === p.id ? null : p.id)
                      }
                    >
                      <span className="font-mono">{timeOf(p.departs_at)}</span>
                      {p.arrives_at && (
                        <span className="text-xs text-slate-500">
                          Arr: {timeOf(p.arrives_at)}
                        </span>
                      )}
                      <MethodIcon method={p.travel_method || "flight"} />
                      <span className="font-medium">{p.crew_name}</span>
                      <span>{route(p)}</span>
                      <span className="text-slate-500">{providerLine(p)}</span>
                    </button>
                    {expanded === p.id && (
                      <div
                        className="mt-3 grid gap-3 rounded bg-slate-50 p-3 text-slate-900 md:grid-cols-3"
                        data-testid="travel-details"
                      >
                        <div>
                          <p className="font-semibold">Booking Details</p>
                          <p>Provider: {p.provider || "-"}</p>
                          <p>Carrier: {p.carrier_number || "-"}</p>
                          <p>Ref: {p.booking_ref || "-"}</p>
                        </div>
                        <div>
                          <p className="font-semibold">Timing</p>
                          <p>Departs: {at(p.departs_at)}</p>
                          {p.arrives_at && <p>Arrives: {at(p.arrives_at)}</p>}
                        </div>
                        <div>
                          <p className="font-semibold">Notes</p>
                          <p>{p.notes || "No notes"}</p>
                        </div>
                        <div className="flex gap-2 md:col-span-3">
                          <Button size="sm" onClick={() => openDialog(p)}>
                            Edit
                          </Button>
                          <Button
                            size="sm"
                            variant="destructive"
                            onClick={() => void remove(p)}
                          >
                            Delete
                          </Button>
                        </div>
                      </div>
                    )}
                  </div>
                ))}
            </div>
          );
        })
      )}

      <Dialog open={!!dialog} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent className="max-w-lg">
          <DialogHeader>
            <DialogTitle>
              {dialog?.id ? "Edit Travel" : "Add Travel Plan"}
            </DialogTitle>
          </DialogHeader>
          <form
            className="grid gap-3 md:grid-cols-2"
            onSubmit={(e) => void save(e)}
          >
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
              <Button type="button" variant="outline" onClick={closeDialog}>
                Cancel
              </Button>
              <Button type="submit">
                {dialog?.id ? "Update Travel Plan" : "Add Travel Plan"}
              </Button>
            </div>
          </form>
        </DialogContent>
      </Dialog>
    </section>
  );
}
