// The rapid budget of one offer: five steps from the offer to an estimated profit or loss,
// saved as a rapid budget and, on request, turned into an offer tour with its date, income and
// budget lines.
import { useQuery } from "@tanstack/react-query";
import { ArrowLeft, Check, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { Link } from "react-router";
import {
  Button,
  Card,
  formatAmount,
  formatDate,
  formatMoney,
  Input,
  Label,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  Textarea,
} from "../../kit";
import { auth } from "../../identity";
import { api } from "../../sync";
import { createLogger } from "../../data/logger";
import { num } from "../../money";
import {
  computeRapid,
  CREW_TRAVEL_METHODS,
  crewEntry,
  crewMethodFor,
  defaultSharedCosts,
  INITIAL_RAPID_STATE,
  parseRateAnswer,
  RAPID_CURRENCIES,
  RAPID_WHT,
  rapidRecord,
  tourRecords,
  TRAVEL_METHODS,
  withContingency,
  withinPickup,
  type RapidState,
  type TravelMethod,
} from "./rapidBudget";

const log = createLogger("RapidBudget");
type Row = Record<string, unknown> & { id: string };
const STEPS = [
  "Offer Details",
  "Artist & Crew",
  "Travel",
  "Review & Calculate",
  "Summary",
];
const OFFER_SCHEMA = {
  type: "object",
  properties: {
    venue_name: { type: "string" },
    venue_city: { type: "string" },
    venue_country: { type: "string" },
    show_date: { type: "string" },
    offer_amount: { type: "number" },
    offer_currency: { type: "string" },
    buyout_amount: { type: "number" },
    agent_commission_rate: { type: "number" },
  },
};
const gbp = (v: unknown) => formatMoney(v);
const entities = api.entities as unknown as Record<
  string,
  {
    create: (r: Record<string, unknown>) => Promise<Row>;
    list: () => Promise<Row[]>;
    filter: (q: Record<string, unknown>) => Promise<Row[]>;
  }
>;

/** The offer fields of a model's answer: missing texts empty, currency GBP, numbers 0. */
function offerFrom(a: Record<string, unknown>): Partial<RapidState> {
  const country = String(a.venue_country ?? "");
  return {
    venue_name: String(a.venue_name ?? ""),
    venue_city: String(a.venue_city ?? ""),
    venue_country: country,
    show_date: String(a.show_date ?? ""),
    offer_amount: num(a.offer_amount),
    offer_currency: String(a.offer_currency || "GBP"),
    buyout_amount: num(a.buyout_amount),
    agent_commission_rate: num(a.agent_commission_rate),
    withholding_tax_rate: RAPID_WHT[country] ?? 0,
  };
}

function NumberField({
  label,
  value,
  onChange,
  step,
}: {
  label: string;
  value: number | "";
  onChange: (v: number) => void;
  step?: string;
}) {
  const id = `rb-${label.replace(/\W+/g, "-")}`;
  return (
    <div>
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type="number"
        step={step}
        value={value}
        onChange={(e) => onChange(num(e.target.value))}
      />
    </div>
  );
}

export function RapidBudgetWizard() {
  const [user, setUser] = useState<unknown>(undefined);
  const [step, setStep] = useState(1);
  const [s, setS] = useState<RapidState>(INITIAL_RAPID_STATE);
  const [tab, setTab] = useState("manual");
  const [pasted, setPasted] = useState("");
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [rateWarning, setRateWarning] = useState<string | null>(null);
  const [savedId, setSavedId] = useState<string | null>(null);
  const [tourId, setTourId] = useState<string | null>(null);
  const merge = (p: Partial<RapidState>) => setS((o) => ({ ...o, ...p }));

  useEffect(() => {
    void auth.me().then(setUser, () => setUser(null));
  }, []);
  const artists = useQuery({
    queryKey: ["artists"],
    queryFn: () => entities.Artist.list(),
    networkMode: "offlineFirst",
  });
  const crew = useQuery({
    queryKey: ["crewMembers", s.artist_name],
    queryFn: () => entities.CrewMember.filter({ artist_name: s.artist_name }),
    enabled: !!s.artist_name,
    networkMode: "offlineFirst",
  });

  const canContinue =
    step === 1
      ? !!(s.venue_name && s.show_date && s.offer_amount !== "")
      : step === 2
        ? !!s.artist_id
        : true;

  const extractEmail = async () => {
    setBusy("parse");
    setMessage(null);
    try {
      const a = (await api.integrations.Core.InvokeLLM({
        prompt: `Extract the offer details from this e-mail or text as a JSON object with venue_name, venue_city, venue_country (a country name like "United Kingdom" or "Germany"), show_date (YYYY-MM-DD), offer_amount (the fee as a number), offer_currency (GBP, USD, EUR …), buyout_amount (hotel or transport buyout if mentioned, else 0) and agent_commission_rate (percentage if mentioned, else 0).\n\n${pasted}`,
        response_json_schema: OFFER_SCHEMA,
      })) as Record<string, unknown>;
      merge({ ...offerFrom(a), offer_notes: pasted });
      setTab("manual");
    } catch (e) {
      log.warn("offer e-mail not parsed", e);
      setMessage("Failed to parse the email. Please enter details manually.");
    } finally {
      setBusy(null);
    }
  };

  const extractFile = async (file: File) => {
    setBusy("file");
    setMessage(null);
    try {
      const { file_url } = await api.integrations.Core.UploadFile({ file });
      const r = (await api.integrations.Core.ExtractDataFromUploadedFile({
        file_url,
        json_schema: OFFER_SCHEMA,
      })) as Record<string, unknown> | null;
      // The gateway answers the extracted object; a {status, output} envelope is read too.
      const out =
        r && "status" in r
          ? r.status === "success"
            ? (r.output as Record<string, unknown>)
            : null
          : r;
      if (!out || typeof out !== "object") throw new Error("no data");
      merge(offerFrom(out));
      setTab("manual");
    } catch (e) {
      log.warn("offer file not read", e);
      setMessage(
        "Failed to extract data from file. Please enter details manually.",
      );
    } finally {
      setBusy(null);
    }
  };

  const calculate = async () => {
    setBusy("calc");
    setRateWarning(null);
    try {
      let rate = 1;
      if (s.offer_currency !== "GBP") {
        const answer = await api.integrations.Core.InvokeLLM({
          prompt: `What is the current exchange rate from ${s.offer_currency} to GBP? Return ONLY a number (e.g., 0.79 if 1 ${s.offer_currency} = 0.79 GBP)`,
          add_context_from_internet: true,
        }).catch((e: unknown) => {
          log.warn("exchange rate not fetched", e);
          return null;
        });
        const parsed = parseRateAnswer(answer);
        if (parsed === null) {
          // A rate of 1 would count a foreign offer as pounds: keep the figures empty instead.
          setRateWarning(
            `Could not get a ${s.offer_currency} to GBP exchange rate. Check the currency and try again.`,
          );
          return false;
        }
        rate = parsed;
      }
      setS((o) => computeRapid(o, rate));
      return true;
    } catch (e) {
      log.error("Calculation error:", e);
      return false;
    } finally {
      setBusy(null);
    }
  };

  const next = async () => {
    if (step === 4) {
      if (await calculate()) setStep(5);
      return;
    }
    setStep(step + 1);
    if (step === 3) void calculate();
  };

  const chooseArtist = (id: string) => {
    const a = (artists.data ?? []).find((x) => x.id === id);
    merge({
      artist_id: id,
      artist_name: String(a?.name ?? ""),
      selected_crew_ids: [],
      crew_data: [],
      crew_travel_costs: [],
    });
  };
  const setCrew = (ids: string[]) => {
    const rows = (crew.data ?? []).filter((c) => ids.includes(c.id));
    merge({
      selected_crew_ids: ids,
      crew_data: rows.map(crewEntry),
      crew_travel_costs: [],
    });
  };
  const travelEntries = (
    method: TravelMethod,
    start: string,
    data = s.crew_data,
  ) =>
    data.map((c) => {
      const old = s.crew_travel_costs.find((t) => t.crew_id === c.id);
      const base = {
        crew_id: c.id,
        crew_name: c.crew_name,
        home_location: c.home_location,
        nearest_major_station: c.nearest_major_station,
        travel_cost: old?.travel_cost ?? 0,
        note: old?.note ?? "",
      };
      if (method !== "splitter")
        return {
          ...base,
          travel_method: crewMethodFor(method),
          within_pickup_radius: null,
        };
      const within = withinPickup(start, c);
      return {
        ...base,
        travel_method: c.home_location
          ? within
            ? "van_pickup"
            : "train"
          : "other",
        within_pickup_radius: within,
      };
    });
  const chooseMethod = (method: TravelMethod) =>
    merge({
      travel_method: method,
      travel_days_required: method !== "none",
      travel_costs: defaultSharedCosts(method),
      crew_travel_costs: travelEntries(method, s.splitter_start_location),
    });

  const save = async () => {
    setBusy("save");
    try {
      const r = await entities.RapidBudget.create(rapidRecord(s));
      setSavedId(r.id);
    } catch (e) {
      log.error("rapid budget not saved", e);
      setMessage("Failed to save budget. Please try again.");
    } finally {
      setBusy(null);
    }
  };
  const convert = async () => {
    setBusy("convert");
    try {
      const r = tourRecords(s);
      const tour = await entities.Tour.create(r.tour);
      const t = { tour_id: tour.id };
      await entities.Venue.create({ ...r.tourDate, ...t });
      await entities.Income.create({ ...r.income, ...t });
      for (const l of r.salaries)
        await entities.SalaryLineItem.create({ ...l, ...t });
      for (const l of r.budgetLines)
        await entities.BudgetLineItem.create({ ...l, ...t });
      if (r.accommodation)
        await entities.AccommodationLineItem.create({
          ...r.accommodation,
          ...t,
        });
      setTourId(tour.id);
    } catch (e) {
      log.error("tour not created", e);
      setMessage("Failed to create tour. Please try again.");
    } finally {
      setBusy(null);
    }
  };

  if (user === undefined)
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
      </div>
    );
  const currency = RAPID_CURRENCIES.find((c) => c.code === s.offer_currency);
  const whtAuto = s.venue_country && (RAPID_WHT[s.venue_country] ?? 0) > 0;
  const travelTotal = s.crew_travel_costs.reduce(
    (p, c) => p + num(c.travel_cost),
    0,
  );
  const sharedTotal = s.travel_costs.reduce((p, c) => p + num(c.amount), 0);

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-4 p-4">
      <header className="flex items-center gap-2">
        <Link to="/tours" aria-label="Back to tours">
          <ArrowLeft className="h-4 w-4" />
        </Link>
        <div>
          <h1 className="text-xl font-semibold">Rapid Budget</h1>
          <p className="text-sm text-muted-foreground">
            Quick profit/loss calculator
          </p>
        </div>
      </header>
      <ol className="flex flex-wrap gap-2 text-sm">
        {STEPS.map((label, i) => (
          <li key={label}>
            <button
              type="button"
              disabled={i + 1 >= step}
              onClick={() => setStep(i + 1)}
              className={i + 1 === step ? "font-semibold" : ""}
            >
              {i + 1 < step ? (
                <Check className="inline h-3 w-3" aria-label="done" />
              ) : (
                `${i + 1}`
              )}{" "}
              {label}
            </button>
          </li>
        ))}
      </ol>
      {message && (
        <Card className="p-2 text-sm text-red-600" role="alert">
          {message}
        </Card>
      )}

      {step === 1 && (
        <Card className="flex flex-col gap-3 p-4">
          <h2 className="font-semibold">Step 1: Offer Details</h2>
          <Tabs value={tab} onValueChange={setTab}>
            <TabsList>
              <TabsTrigger value="manual">Manual Entry</TabsTrigger>
              <TabsTrigger value="paste">Paste Email</TabsTrigger>
              <TabsTrigger value="upload">Upload File</TabsTrigger>
            </TabsList>
            <TabsContent value="manual" className="grid grid-cols-2 gap-3">
              <div>
                <Label htmlFor="rb-venue">Venue / Festival Name *</Label>
                <Input
                  id="rb-venue"
                  placeholder="e.g., O2 Academy"
                  value={s.venue_name}
                  onChange={(e) => merge({ venue_name: e.target.value })}
                />
              </div>
              <div>
                <Label htmlFor="rb-city">City</Label>
                <Input
                  id="rb-city"
                  placeholder="e.g., London"
                  value={s.venue_city}
                  onChange={(e) => merge({ venue_city: e.target.value })}
                />
              </div>
              <div>
                <Label htmlFor="rb-country">Country</Label>
                <select
                  id="rb-country"
                  className="w-full border"
                  value={s.venue_country}
                  onChange={(e) =>
                    merge({
                      venue_country: e.target.value,
                      withholding_tax_rate: RAPID_WHT[e.target.value] ?? 0,
                    })
                  }
                >
                  <option value="">Select country...</option>
                  {Object.keys(RAPID_WHT)
                    .sort()
                    .map((c) => (
                      <option key={c} value={c}>
                        {c}
                        {RAPID_WHT[c]! > 0 ? ` (${RAPID_WHT[c]}% WHT)` : ""}
                      </option>
                    ))}
                </select>
              </div>
              <div>
                <Label htmlFor="rb-date">Show Date *</Label>
                <Input
                  id="rb-date"
                  type="date"
                  value={s.show_date}
                  onChange={(e) => merge({ show_date: e.target.value })}
                />
              </div>
              <h3 className="col-span-2 font-semibold">Financial Details</h3>
              <div>
                <Label htmlFor="rb-offer">Offer Amount *</Label>
                <Input
                  id="rb-offer"
                  type="number"
                  value={s.offer_amount}
                  onChange={(e) =>
                    merge({
                      offer_amount:
                        e.target.value === "" ||
                        !Number.isFinite(Number(e.target.value))
                          ? ""
                          : Number(e.target.value),
                    })
                  }
                />
              </div>
              <div>
                <Label htmlFor="rb-currency">Currency</Label>
                <select
                  id="rb-currency"
                  className="w-full border"
                  value={s.offer_currency}
                  onChange={(e) => merge({ offer_currency: e.target.value })}
                >
                  {RAPID_CURRENCIES.map((c) => (
                    <option key={c.code} value={c.code}>
                      {c.code} {c.symbol} {c.name}
                    </option>
                  ))}
                </select>
              </div>
              <NumberField
                label="Buyout Amount"
                value={s.buyout_amount}
                onChange={(v) => merge({ buyout_amount: v })}
              />
              <div>
                <NumberField
                  label="Withholding Tax Rate (%)"
                  step="0.1"
                  value={s.withholding_tax_rate}
                  onChange={(v) => merge({ withholding_tax_rate: v })}
                />
                {whtAuto && (
                  <p className="text-xs text-muted-foreground">
                    Auto-set based on {s.venue_country}
                  </p>
                )}
              </div>
              <NumberField
                label="Agent Commission (%)"
                step="0.1"
                value={s.agent_commission_rate}
                onChange={(v) => merge({ agent_commission_rate: v })}
              />
              <div className="col-span-2">
                <Label htmlFor="rb-notes">Notes</Label>
                <Textarea
                  id="rb-notes"
                  placeholder="Any additional notes about the offer..."
                  value={s.offer_notes}
                  onChange={(e) => merge({ offer_notes: e.target.value })}
                />
              </div>
            </TabsContent>
            <TabsContent value="paste" className="flex flex-col gap-2">
              <Label htmlFor="rb-paste">Paste offer email or text</Label>
              <Textarea
                id="rb-paste"
                placeholder="Paste the offer email content here..."
                value={pasted}
                onChange={(e) => setPasted(e.target.value)}
              />
              <Button
                disabled={!pasted.trim() || busy === "parse"}
                onClick={() => void extractEmail()}
              >
                {busy === "parse" ? "Parsing..." : "Extract with AI"}
              </Button>
            </TabsContent>
            <TabsContent value="upload">
              <label className="block cursor-pointer rounded border-2 border-dashed p-6 text-center text-sm">
                {busy === "file"
                  ? "Processing..."
                  : "Drag & drop or click to upload offer document (PDF, image)"}
                <input
                  type="file"
                  className="hidden"
                  accept=".pdf,.png,.jpg,.jpeg"
                  onChange={(e) => {
                    const f = e.target.files?.[0];
                    if (f) void extractFile(f);
                  }}
                />
              </label>
            </TabsContent>
          </Tabs>
        </Card>
      )}

      {step === 2 && (
        <Card className="flex flex-col gap-3 p-4">
          <h2 className="font-semibold">Step 2: Artist &amp; Crew Selection</h2>
          <Label htmlFor="rb-artist">Select Artist *</Label>
          <select
            id="rb-artist"
            className="border"
            value={s.artist_id}
            onChange={(e) => chooseArtist(e.target.value)}
          >
            <option value="">Choose an artist...</option>
            {(artists.data ?? []).map((a) => (
              <option key={a.id} value={a.id}>
                {String(a.name ?? "")}
              </option>
            ))}
          </select>
          {s.artist_id && (
            <>
              <div className="flex items-center gap-2">
                <h3 className="font-semibold">Select Crew Members</h3>
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() => setCrew((crew.data ?? []).map((c) => c.id))}
                >
                  Select All
                </Button>
                <Button size="sm" variant="outline" onClick={() => setCrew([])}>
                  Clear All
                </Button>
              </div>
              {(crew.data ?? []).length === 0 ? (
                <p className="text-sm">
                  No crew members found for {s.artist_name}
                  <br />
                  Add crew in Artist Management first
                </p>
              ) : (
                <div className="grid grid-cols-2 gap-2">
                  {(crew.data ?? []).map((c) => {
                    const on = s.selected_crew_ids.includes(c.id);
                    return (
                      <button
                        type="button"
                        key={c.id}
                        aria-pressed={on}
                        className={`rounded border p-2 text-left text-sm ${on ? "border-primary bg-primary/10" : ""}`}
                        onClick={() =>
                          setCrew(
                            on
                              ? s.selected_crew_ids.filter((x) => x !== c.id)
                              : [...s.selected_crew_ids, c.id],
                          )
                        }
                      >
                        <strong>{String(c.crew_name ?? c.name ?? "")}</strong>{" "}
                        {String(c.role ?? "")}
                        <div>
                          Show: {gbp(c.show_day_rate)} Travel:{" "}
                          {gbp(c.travel_day_rate)} Per Diem:{" "}
                          {gbp(c.per_diem_rate)}
                        </div>
                        <div>
                          {String(c.home_location ?? "")}
                          {c.nearest_major_station
                            ? ` • ${String(c.nearest_major_station)}`
                            : ""}
                        </div>
                      </button>
                    );
                  })}
                </div>
              )}
              <p className="text-sm">
                {s.selected_crew_ids.length} crew member(s) selected
              </p>
            </>
          )}
        </Card>
      )}

      {step === 3 && (
        <Card className="flex flex-col gap-3 p-4">
          <h2 className="font-semibold">Step 3: Travel Requirements</h2>
          <div className="flex items-center gap-2">
            Are travel days required?
            <Button
              size="sm"
              variant={s.travel_days_required ? "default" : "outline"}
              onClick={() => merge({ travel_days_required: true })}
            >
              Yes
            </Button>
            <Button
              size="sm"
              variant={!s.travel_days_required ? "default" : "outline"}
              onClick={() =>
                merge({ travel_days_required: false, number_of_travel_days: 0 })
              }
            >
              No
            </Button>
          </div>
          {s.travel_days_required && (
            <NumberField
              label="Number of travel days"
              step="1"
              value={s.number_of_travel_days}
              onChange={(v) => merge({ number_of_travel_days: Math.trunc(v) })}
            />
          )}
          <h3 className="font-semibold">Accommodation</h3>
          <div className="grid grid-cols-3 gap-2">
            <NumberField
              label="Number of Rooms"
              value={s.accommodation_rooms}
              onChange={(v) => merge({ accommodation_rooms: v })}
            />
            <NumberField
              label="Rate per Room (£)"
              value={s.accommodation_rate}
              onChange={(v) => merge({ accommodation_rate: v })}
            />
            <NumberField
              label="Number of Nights"
              value={s.accommodation_nights}
              onChange={(v) => merge({ accommodation_nights: v })}
            />
          </div>
          {s.accommodation_rooms *
            s.accommodation_rate *
            s.accommodation_nights >
            0 && (
            <p className="text-sm">
              {s.accommodation_rooms} rooms × {gbp(s.accommodation_rate)} ×{" "}
              {s.accommodation_nights} nights ={" "}
              {gbp(
                s.accommodation_rooms *
                  s.accommodation_rate *
                  s.accommodation_nights,
              )}
            </p>
          )}
          <h3 className="font-semibold">Travel Method</h3>
          <div
            className="grid grid-cols-3 gap-2"
            role="radiogroup"
            aria-label="Travel Method"
          >
            {TRAVEL_METHODS.map((m) => (
              <button
                type="button"
                role="radio"
                aria-checked={s.travel_method === m.value}
                key={m.value}
                className={`rounded border p-2 text-left text-sm ${s.travel_method === m.value ? "border-primary" : ""}`}
                onClick={() => chooseMethod(m.value)}
              >
                <strong>{m.label}</strong>
                <div className="text-xs">{m.caption}</div>
              </button>
            ))}
          </div>
          {s.travel_method === "splitter" && (
            <div>
              <Label htmlFor="rb-start">Where is the van starting from?</Label>
              <Input
                id="rb-start"
                placeholder="e.g., London, Manchester"
                value={s.splitter_start_location}
                onChange={(e) =>
                  merge({
                    splitter_start_location: e.target.value,
                    crew_travel_costs: travelEntries(
                      "splitter",
                      e.target.value,
                    ),
                  })
                }
              />
              <p className="text-xs">
                Crew within ~1 hour will be picked up. Others will need separate
                travel (shown below).
              </p>
            </div>
          )}
          {s.travel_method !== "none" && s.crew_travel_costs.length > 0 && (
            <div className="flex flex-col gap-2">
              <h3 className="font-semibold">Individual Crew Travel</h3>
              <p className="text-xs">Set travel costs per crew member</p>
              {s.crew_travel_costs.map((t, i) => {
                const patch = (p: Partial<typeof t>) =>
                  merge({
                    crew_travel_costs: s.crew_travel_costs.map((x, k) =>
                      k === i ? { ...x, ...p } : x,
                    ),
                  });
                return (
                  <div
                    key={t.crew_id}
                    className="grid grid-cols-5 items-end gap-2 text-sm"
                  >
                    <div>
                      <strong>{t.crew_name}</strong>
                      <div className="text-xs">{t.home_location}</div>
                      {s.travel_method === "splitter" &&
                        t.within_pickup_radius !== null && (
                          <span className="text-xs">
                            {t.within_pickup_radius
                              ? "Van Pickup"
                              : "Needs Own Travel"}
                          </span>
                        )}
                    </div>
                    <select
                      aria-label={`Method for ${t.crew_name}`}
                      className="border"
                      value={t.travel_method}
                      onChange={(e) => patch({ travel_method: e.target.value })}
                    >
                      {CREW_TRAVEL_METHODS.map((m) => (
                        <option key={m.value} value={m.value}>
                          {m.label}
                        </option>
                      ))}
                    </select>
                    <Input
                      aria-label={`Cost (£) for ${t.crew_name}`}
                      type="number"
                      value={t.travel_cost}
                      onChange={(e) =>
                        patch({ travel_cost: num(e.target.value) })
                      }
                    />
                    <Button
                      size="sm"
                      variant="outline"
                      title={`Apply £${t.travel_cost} to all crew with ${t.travel_method}`}
                      onClick={() =>
                        merge({
                          crew_travel_costs: s.crew_travel_costs.map((x) =>
                            x.travel_method === t.travel_method
                              ? { ...x, travel_cost: t.travel_cost }
                              : x,
                          ),
                        })
                      }
                    >
                      Apply to All
                    </Button>
                    <Input
                      aria-label={`Note for ${t.crew_name}`}
                      placeholder="Note (e.g., Off-peak train, taxi from station)"
                      value={t.note}
                      onChange={(e) => patch({ note: e.target.value })}
                    />
                  </div>
                );
              })}
              <p className="text-sm">
                Total Individual Crew Travel: {gbp(travelTotal)}
              </p>
            </div>
          )}
          <h3 className="font-semibold">Shared Travel Costs</h3>
          <p className="text-xs">
            Costs shared by the group (transfers, vehicle hire, etc.)
          </p>
          {s.travel_costs.map((c, i) => (
            <div key={c.id} className="flex items-center gap-2">
              <Input
                aria-label="Shared cost description"
                value={c.description}
                onChange={(e) =>
                  merge({
                    travel_costs: s.travel_costs.map((x, k) =>
                      k === i ? { ...x, description: e.target.value } : x,
                    ),
                  })
                }
              />
              £
              <Input
                aria-label="Shared cost amount"
                type="number"
                value={c.amount}
                onChange={(e) =>
                  merge({
                    travel_costs: s.travel_costs.map((x, k) =>
                      k === i ? { ...x, amount: num(e.target.value) } : x,
                    ),
                  })
                }
              />
              <Button
                size="sm"
                variant="ghost"
                aria-label="Remove cost"
                onClick={() =>
                  merge({
                    travel_costs: s.travel_costs.filter((_, k) => k !== i),
                  })
                }
              >
                ×
              </Button>
            </div>
          ))}
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              merge({
                travel_costs: [
                  ...s.travel_costs,
                  { id: String(Date.now()), description: "", amount: 0 },
                ],
              })
            }
          >
            Add Cost
          </Button>
          <div className="text-sm">
            <div>Individual Crew Travel: {gbp(travelTotal)}</div>
            <div>Shared Travel Costs: {gbp(sharedTotal)}</div>
            <div>Total All Travel Costs: {gbp(travelTotal + sharedTotal)}</div>
          </div>
        </Card>
      )}

      {step === 4 && (
        <Card className="flex flex-col gap-3 p-4" data-testid="rapid-review">
          <h2 className="font-semibold">
            Step 4: Review Costs &amp; Deductions
          </h2>
          {busy === "calc" && (
            <p>
              Calculating costs...{" "}
              <span className="text-xs">
                Fetching exchange rates and computing totals
              </span>
            </p>
          )}
          {rateWarning && (
            <p role="alert" className="text-sm text-amber-700">
              {rateWarning}
            </p>
          )}
          <h3 className="font-semibold">Income Breakdown</h3>
          <div className="text-sm">
            <div>
              Offer Amount: {s.offer_currency} {formatAmount(s.offer_amount)}
              {s.offer_currency !== "GBP" &&
                ` (${gbp(s.offer_amount_gbp)} @ ${s.exchange_rate.toFixed(4)})`}
            </div>
            {s.buyout_amount > 0 && (
              <div>Buyout: +{gbp(s.buyout_amount_gbp ?? 0)}</div>
            )}
            <div>
              Withholding Tax ({s.withholding_tax_rate}%): -
              {gbp(s.withholding_tax_amount)}
            </div>
            <div>
              Agent Commission ({s.agent_commission_rate}%): -
              {gbp(s.agent_commission_amount)}
            </div>
            <div>Net Income: {gbp(s.net_income_gbp)}</div>
          </div>
          <h3 className="font-semibold">Crew Costs</h3>
          {s.crew_data.map((c) => (
            <div key={c.id} className="text-sm">
              {c.crew_name} {gbp(c.total_cost ?? 0)} — Show:{" "}
              {gbp(c.show_cost ?? 0)} | Travel: {gbp(c.travel_cost ?? 0)} | PD:{" "}
              {gbp(c.per_diem_cost ?? 0)}
            </div>
          ))}
          <div className="text-sm">
            Total Crew Costs: {gbp(s.total_crew_costs)}
          </div>
          {s.total_accommodation > 0 && (
            <div className="text-sm">
              Accommodation {gbp(s.total_accommodation)}
            </div>
          )}
          <div className="text-sm">
            Total Travel Costs: {gbp(s.total_travel_costs)}
          </div>
          <h3 className="font-semibold">Budget Contingency</h3>
          <p className="text-xs">
            Add a contingency percentage to the total budget
          </p>
          <div className="flex gap-2">
            {[0, 5, 10, 15, 20].map((p) => (
              <Button
                key={p}
                size="sm"
                variant={s.budget_contingency === p ? "default" : "outline"}
                onClick={() => setS((o) => withContingency(o, p))}
              >
                {p}%
              </Button>
            ))}
          </div>
          <div className="text-sm" data-testid="rapid-result">
            <div>Net Income: {gbp(s.net_income_gbp)}</div>
            <div>
              Expenses (before contingency):{" "}
              {gbp(s.total_expenses - s.contingency_amount)}
            </div>
            {s.contingency_amount > 0 && (
              <div>
                Contingency ({s.budget_contingency}%):{" "}
                {gbp(s.contingency_amount)}
              </div>
            )}
            <div
              className={
                s.estimated_profit >= 0 ? "text-green-600" : "text-red-600"
              }
            >
              {s.estimated_profit >= 0
                ? "Estimated Profit:"
                : "Estimated Loss:"}{" "}
              {gbp(Math.abs(s.estimated_profit))}
            </div>
          </div>
        </Card>
      )}

      {step === 5 && (
        <Card className="flex flex-col gap-3 p-4" data-testid="rapid-summary">
          <h2 className="font-semibold">Rapid Budget Summary</h2>
          <p className="text-xs">Estimated profit/loss calculation</p>
          <div>
            {[s.venue_name, s.venue_city, s.venue_country]
              .filter(Boolean)
              .join(", ")}
          </div>
          <div className="flex gap-2 text-xs">
            <span>{s.artist_name}</span>
            <span>{formatDate(s.show_date, "EEE, d MMM yyyy", "")}</span>
            <span>{s.crew_data.length} crew</span>
            <span>
              {TRAVEL_METHODS.find((m) => m.value === s.travel_method)?.label}
            </span>
          </div>
          <div>Net Income {gbp(s.net_income_gbp)}</div>
          <div>Total Expenses {gbp(s.total_expenses)}</div>
          <div
            className={
              s.estimated_profit >= 0 ? "text-green-600" : "text-red-600"
            }
          >
            {s.estimated_profit >= 0 ? "Estimated Profit" : "Estimated Loss"}{" "}
            {gbp(Math.abs(s.estimated_profit))}
          </div>
          <h3 className="font-semibold">BREAKDOWN</h3>
          <div className="text-sm">
            {num(s.offer_amount) > 0 && (
              <div>
                Offer ({s.offer_currency}) {currency?.symbol}
                {formatAmount(s.offer_amount)}
              </div>
            )}
            {s.offer_currency !== "GBP" && s.offer_amount_gbp > 0 && (
              <div>Converted to GBP {gbp(s.offer_amount_gbp)}</div>
            )}
            {s.withholding_tax_amount > 0 && (
              <div>Withholding tax -{gbp(s.withholding_tax_amount)}</div>
            )}
            {s.agent_commission_amount > 0 && (
              <div>Agent commission -{gbp(s.agent_commission_amount)}</div>
            )}
            {s.total_crew_costs > 0 && (
              <div>Crew Costs -{gbp(s.total_crew_costs)}</div>
            )}
            {s.total_accommodation > 0 && (
              <div>
                Accommodation ({s.accommodation_rooms} rooms ×{" "}
                {s.accommodation_nights} nights) -{gbp(s.total_accommodation)}
              </div>
            )}
            {s.contingency_amount > 0 && (
              <div>
                Budget Contingency ({s.budget_contingency}%) -
                {gbp(s.contingency_amount)}
              </div>
            )}
            {travelTotal > 0 && (
              <div>
                Crew Travel (
                {s.crew_travel_costs.filter((c) => c.travel_cost > 0).length}{" "}
                people) -{gbp(travelTotal)}
              </div>
            )}
            {sharedTotal > 0 && <div>Shared Travel -{gbp(sharedTotal)}</div>}
          </div>
          {!savedId ? (
            <Button disabled={busy === "save"} onClick={() => void save()}>
              {busy === "save" ? "Saving..." : "Save Budget"}
            </Button>
          ) : (
            <div className="flex flex-col gap-2">
              <p className="text-green-700">Budget saved!</p>
              {!tourId ? (
                <Button
                  disabled={busy === "convert"}
                  onClick={() => void convert()}
                >
                  {busy === "convert"
                    ? "Creating Tour..."
                    : "Convert to Standard Tour"}
                </Button>
              ) : (
                <div className="flex gap-2">
                  <Link
                    className="underline"
                    to={`/tour-detail?id=${encodeURIComponent(tourId)}`}
                  >
                    View Created Tour
                  </Link>
                  <Button
                    variant="outline"
                    onClick={() => {
                      setS(INITIAL_RAPID_STATE);
                      setSavedId(null);
                      setTourId(null);
                      setStep(1);
                    }}
                  >
                    Start New Budget
                  </Button>
                </div>
              )}
            </div>
          )}
        </Card>
      )}

      <div className="flex justify-between">
        <Button
          variant="outline"
          disabled={step === 1}
          onClick={() => setStep(step - 1)}
        >
          Back
        </Button>
        {step < 5 && (
          <Button
            disabled={!canContinue || busy === "calc"}
            onClick={() => void next()}
          >
            {step === 4 ? "Calculate" : "Continue"}
          </Button>
        )}
      </div>
    </div>
  );
}
