import { createLogger } from "../../../data/logger";
import { Loader2, Plus } from "lucide-react";
import {
  useCallback,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type FormEvent,
} from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Label,
  Textarea,
  cn,
} from "../../../kit";
import { exchangeRateService } from "../../../money";
import { api, canReachNetwork, type EntityRecord } from "../../../sync";
import type { Payload } from "../../pipelines";
import { parseAmount, type VenueDeal } from "../../venueDeal";
import { dialogTotals } from "../dialogTotals";
import { subscribeHostFileDrops } from "../hostFileDrop";
import type { RateLookup } from "../importedVenues";
import { addTbcDaysIfEmpty } from "../tbcDaysWriter";
import { useRoutingImport } from "../useRoutingImport";
import { shiftDate, shiftDealYears } from "../yearCheck";
import { emptyTourForm, type TourForm } from "../tourForm";
import { CrewPicker, type CrewOption } from "./CrewPicker";
import { IncomeTotals } from "./IncomeTotals";
import { RoutingDropZone } from "./RoutingDropZone";
import { TourFields } from "./TourFields";
import { VenueIncomeForm } from "./VenueIncomeForm";
import { YearCheckDialog } from "./YearCheckDialog";

const logger = createLogger("CreateTour");

const defaultRate: RateLookup = (from, to) =>
  exchangeRateService.getRate(from, to);

const errorText = (e: unknown) =>
  e instanceof Error ? e.message : typeof e === "string" ? e : "Unknown error";

export interface CreateTourDialogProps {
  /** The page's creation pipeline: resolves to the created tour, or nothing when declined. */
  onCreateTour(
    payload: Payload,
  ): Promise<EntityRecord | null | undefined | void>;
  /** Name of the artist the tour is for; without it nothing can be created. */
  defaultArtist?: string | null;
  lightMode?: boolean;
  /** Rate lookup of the venue form and the import (the exchange-rate service by default). */
  getRate?: RateLookup;
  /** Reads the artist's crew for the crew picker (backend first, then the local copy, by default). */
  readCrew?: (artist: string) => Promise<CrewOption[]>;
}

async function readArtistCrew(artist: string): Promise<CrewOption[]> {
  if (canReachNetwork()) {
    try {
      const { data, error } = await api.remote.rows("crew_members", {
        match: { artist_name: artist },
      });
      if (error) throw error;
      return (data ?? []) as CrewOption[];
    } catch (e) {
      logger.warn(
        "Could not read the crew from the backend, using the local copy:",
        e,
      );
    }
  }
  try {
    return (await api.entities.CrewMember.filter({
      artist_name: artist,
    })) as CrewOption[];
  } catch (e) {
    logger.warn("Could not read the crew:", e);
    return [];
  }
}

/** "New Tour": collects a tour with its shows, deals and crew, and hands it to the page's pipeline. */
export function CreateTourDialog({
  onCreateTour,
  defaultArtist,
  lightMode,
  getRate = defaultRate,
  readCrew = readArtistCrew,
}: CreateTourDialogProps) {
  const id = useId();
  const artist = (defaultArtist ?? "").trim();
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<TourForm>(emptyTourForm);
  const [venues, setVenues] = useState<VenueDeal[]>([]);
  const [crew, setCrew] = useState<CrewOption[]>([]);
  const [selectedCrew, setSelectedCrew] = useState<string[]>([]);
  const [hostHighlight, setHostHighlight] = useState(false);
  const [yearFound, setYearFound] = useState<number | null>(null);
  const [creating, setCreating] = useState(false);
  // Set synchronously, so a second click that arrives before the re-render cannot start a second tour.
  const creatingRef = useRef(false);
  const openRef = useRef(open);
  openRef.current = open;

  const set = <K extends keyof TourForm>(key: K, value: TourForm[K]) =>
    setForm((f) => ({ ...f, [key]: value }));
  const routing = useRoutingImport({
    budgetCurrency: form.budget_currency,
    getRate,
    setVenues,
    fillDates: (first, last) =>
      setForm((f) => ({
        ...f,
        start_date: f.start_date || first,
        end_date: f.end_date || last,
      })),
    askYear: setYearFound,
  });
  const importFile = routing.importFile;

  const totals = useMemo(
    () => dialogTotals(venues, form.budget_currency),
    [venues, form.budget_currency],
  );

  // The crew is read from the backend while it can be reached, else (offline, or the read
  // failed) from the local copy, so the crew section is there offline too.
  useEffect(() => {
    if (!open || !artist) {
      setCrew([]);
      return;
    }
    let live = true;
    void readCrew(artist).then((rows) => live && setCrew(rows));
    return () => {
      live = false;
    };
  }, [open, artist, readCrew]);

  // Crew picked for one artist must not be budgeted on another artist's tour.
  useEffect(() => setSelectedCrew([]), [artist]);

  useEffect(
    () =>
      subscribeHostFileDrops({
        isOpen: () => openRef.current,
        onHighlight: (on) => setHostHighlight(on && openRef.current),
        onFile: (file) => void importFile(file),
        onReadError: (message) => window.alert(message),
      }),
    [importFile],
  );

  const applyYear = useCallback(
    (chosen: number) => {
      const delta = yearFound === null ? 0 : chosen - yearFound;
      setYearFound(null);
      if (delta === 0) return;
      setVenues((v) => shiftDealYears(v, delta));
      setForm((f) => ({
        ...f,
        start_date: shiftDate(f.start_date, delta),
        end_date: shiftDate(f.end_date, delta),
      }));
    },
    [yearFound],
  );

  const reset = () => {
    setForm(emptyTourForm());
    setVenues([]);
    setSelectedCrew([]);
    setYearFound(null);
    routing.removeRouting();
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (creatingRef.current) return;
    if (!artist) {
      window.alert("Please select an artist");
      return;
    }
    creatingRef.current = true;
    setCreating(true);
    try {
      const payload: Payload = {
        name: form.name.trim(),
        artist_name: artist,
        start_date: form.start_date,
        end_date: form.end_date,
        status: form.status,
        budget_currency: form.budget_currency,
        home_country: form.home_country || null,
        notes: form.notes,
        expected_income_gbp: totals.expected,
        potential_income_gbp: totals.potentialFromWalkouts
          ? totals.potential
          : parseAmount(form.potential_income_gbp),
        routing_image_url: routing.routingUrl,
        venues,
        selectedCrew,
      };
      const tour = await onCreateTour(payload);
      if (tour && tour.start_date && venues.length === 0) {
        await addTbcDaysIfEmpty(tour, payload.home_country ?? null);
      }
      setOpen(false);
      reset();
    } catch (err) {
      window.alert(`Failed to create tour: ${errorText(err)}`);
    } finally {
      creatingRef.current = false;
      setCreating(false);
    }
  };

  return (
    <>
      <Button type="button" onClick={() => setOpen(true)}>
        <Plus className="h-4 w-4" /> New Tour
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent
          data-testid="create-tour-dialog"
          className={cn(
            "max-h-[90vh] max-w-3xl overflow-y-auto",
            lightMode ? "bg-white" : undefined,
          )}
        >
          <DialogHeader>
            <DialogTitle>Create New Tour</DialogTitle>
          </DialogHeader>
          <form onSubmit={submit} className="space-y-4">
            <RoutingDropZone
              importing={routing.importing}
              uploaded={routing.uploaded}
              hostHighlight={hostHighlight}
              onFile={(file) => void importFile(file)}
              onRemove={routing.removeRouting}
            />
            {!artist && (
              <div
                className="rounded-md border border-amber-500 p-3 text-sm"
                role="alert"
              >
                <p className="font-semibold">⚠️ No artist selected</p>
                <p>Please go back and select an artist first</p>
              </div>
            )}
            <TourFields form={form} onChange={set} />
            <IncomeTotals
              id={id}
              expected={totals.expected}
              potential={
                totals.potentialFromWalkouts
                  ? totals.potential.toFixed(2)
                  : form.potential_income_gbp
              }
              fromWalkouts={totals.potentialFromWalkouts}
              onPotential={(v) => set("potential_income_gbp", v)}
            />
            <VenueIncomeForm
              venues={venues}
              onChange={setVenues}
              budgetCurrency={form.budget_currency}
              getRate={getRate}
            />
            {artist && (
              <CrewPicker
                crew={crew}
                selected={selectedCrew}
                onChange={setSelectedCrew}
              />
            )}
            <div>
              <Label htmlFor={`${id}-notes`}>Notes</Label>
              <Textarea
                id={`${id}-notes`}
                rows={3}
                value={form.notes}
                placeholder="e.g. Sam only works the first 3 shows; Alex joins for 2 travel days"
                onChange={(e) => set("notes", e.target.value)}
              />
              <p className="mt-1 text-xs text-muted-foreground">
                💡 AI will analyze your notes and automatically update crew days
                and budget details
              </p>
            </div>
            <div className="flex justify-end gap-2">
              <Button
                type="button"
                variant="outline"
                onClick={() => setOpen(false)}
              >
                Cancel
              </Button>
              <Button type="submit" disabled={creating}>
                {creating && <Loader2 className="h-4 w-4 animate-spin" />}
                Create Tour
              </Button>
            </div>
          </form>
          {/* Inside the dialog's tree, so it stacks above it instead of dismissing it. */}
          <YearCheckDialog
            foundYear={yearFound}
            currentYear={new Date().getFullYear()}
            onCancel={() => setYearFound(null)}
            onApply={applyYear}
          />
        </DialogContent>
      </Dialog>
    </>
  );
}
