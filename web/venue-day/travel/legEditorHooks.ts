// What the travel-leg editor works out by itself: the vehicles chosen and their flags, the zones
// guessed from the addresses, the driving or routed estimate, and the arrival that follows.
import { useEffect, useRef, useState } from "react";
import { createLogger } from "../../data/logger";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import { arrivalFromDeparture, legTypeForVehicleKind } from "./legs";
import { estimateDrive, guessTimeZone } from "./estimates";
import { routeVehicle, type LegFlags } from "./routing";
import { useFleet, useLegVehicles } from "./fleet/data";
import { fleetKind } from "./fleet/RoutePanel";
import { NO_FLAGS, text, type LegForm } from "./legForm";

const log = createLogger("QuelvarTravel");

/**
 * The tour's vehicles put on the leg and the leg's avoid flags. An existing leg opens with its
 * vehicles and the first one's flags; the first vehicle chosen brings its own default flags.
 */
export function useVehicleChoice(
  tourId: string,
  leg: Row | null,
  set: (p: Partial<LegForm>) => void,
) {
  const fleet = useFleet(tourId).data ?? [];
  const existing = useLegVehicles(leg?.id ?? null);
  const [vehicleIds, setVehicleIds] = useState<string[] | null>(null);
  const [flags, setFlags] = useState<LegFlags>(NO_FLAGS);
  useEffect(() => {
    if (vehicleIds !== null || !existing.data) return;
    setVehicleIds(existing.data.map((v) => String(v.tour_fleet_id)));
    const first = existing.data[0];
    if (first)
      setFlags({
        avoid_tolls: !!first.avoid_tolls,
        avoid_motorways: !!first.avoid_motorways,
        avoid_ferries: !!first.avoid_ferries,
      });
  }, [existing.data, vehicleIds]);
  const chosen = vehicleIds ?? [];
  const toggleVehicle = (id: string) => {
    const next = chosen.includes(id)
      ? chosen.filter((x) => x !== id)
      : [...chosen, id];
    if (chosen.length === 0 && next.length === 1) {
      const s = (fleet.find((f) => f.id === id)?.snapshot ?? {}) as Row;
      setFlags({
        avoid_tolls: !!s.default_avoid_tolls,
        avoid_motorways: !!s.default_avoid_motorways,
        avoid_ferries: !!s.default_avoid_ferries,
      });
    }
    setVehicleIds(next);
    const firstKind = fleetKind(fleet.find((f) => f.id === next[0]));
    set({
      travel_type: next.length > 0 ? legTypeForVehicleKind(firstKind) : "road",
    });
  };
  /** Any type but road takes the vehicles off. */
  const clearVehicles = () => {
    setVehicleIds([]);
    setFlags(NO_FLAGS);
  };
  return {
    fleet,
    existing,
    chosen,
    toggleVehicle,
    clearVehicles,
    flags,
    setFlags,
  };
}

/**
 * The zones, the estimate and the arrival of a leg being edited, kept up as its fields change.
 */
/** `set` must keep its identity across renders (the effects below depend on it). */
export function useLegEstimates({
  ctx,
  form,
  set,
  isNew,
  venueKnown,
  venueAddress,
  dateZone,
  chosen,
  fleet,
  flags,
}: {
  ctx: DayContext;
  form: LegForm;
  set: (p: Partial<LegForm>) => void;
  isNew: boolean;
  venueKnown: boolean;
  venueAddress: { name: string; address: string | null };
  dateZone: string | null;
  chosen: string[];
  fleet: Row[];
  flags: LegFlags;
}) {
  const [calculating, setCalculating] = useState(false);
  const flight = form.travel_type === "flight";

  // A new leg starts in the zone of the date's venue.
  const opened = useRef(false);
  useEffect(() => {
    if (!isNew || !venueKnown || opened.current) return;
    opened.current = true;
    const where =
      venueAddress.address || ctx.date.raw.name || ctx.date.raw.city;
    void guessTimeZone(text(where)).then((guessed) => {
      const z = guessed ?? dateZone;
      if (z) set({ departure_timezone: z, arrival_timezone: z });
    });
  }, [isNew, venueKnown, venueAddress.address, ctx.date.raw, dateZone, set]);

  // Each address names its end's zone, a second after the last keystroke (new legs only).
  useEffect(() => {
    if (!isNew || !form.origin_address) return;
    const t = setTimeout(
      () =>
        void guessTimeZone(form.origin_address).then(
          (z) => z && set({ departure_timezone: z }),
        ),
      1000,
    );
    return () => clearTimeout(t);
  }, [isNew, form.origin_address, set]);
  useEffect(() => {
    if (!isNew || !form.destination_address) return;
    const t = setTimeout(
      () =>
        void guessTimeZone(form.destination_address).then(
          (z) => z && set({ arrival_timezone: z }),
        ),
      1000,
    );
    return () => clearTimeout(t);
  }, [isNew, form.destination_address, set]);

  const calculate = async () => {
    setCalculating(true);
    try {
      const minutes = await estimateDrive(
        form.origin_address,
        form.destination_address,
      );
      if (minutes !== null)
        set({
          estimated_duration_minutes: minutes,
          manual_duration_override: false,
        });
    } finally {
      setCalculating(false);
    }
  };
  // A new road, train or ferry leg without vehicles is estimated 800 ms after its addresses,
  // type or vehicles settle (taking the last vehicle off hands the estimate back here).
  const chosenKey = chosen.join(",");
  useEffect(() => {
    if (
      !isNew ||
      flight ||
      chosen.length > 0 ||
      form.manual_duration_override ||
      !form.origin_address.trim() ||
      !form.destination_address.trim()
    )
      return;
    const t = setTimeout(() => void calculate(), 800);
    return () => clearTimeout(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    isNew,
    form.origin_address,
    form.destination_address,
    form.travel_type,
    chosenKey,
  ]);

  // With vehicles, each is routed with its own profile 900 ms after the last change of the
  // endpoints, vehicles, flags or type, and the slowest sets the estimate; a newer change
  // cancels the pending run and a failure leaves the estimate as it was.
  const [routingHere, setRoutingHere] = useState(false);
  const originText = form.origin_address.trim() || form.origin_name.trim();
  const destinationText =
    form.destination_address.trim() || form.destination_name.trim();
  useEffect(() => {
    if (
      chosen.length === 0 ||
      !originText ||
      !destinationText ||
      form.manual_duration_override
    )
      return;
    let cancelled = false;
    const t = setTimeout(() => {
      setRoutingHere(true);
      void Promise.allSettled(
        chosen.map((id) =>
          routeVehicle({
            origin: { address: originText },
            destination: { address: destinationText },
            snapshot: fleet.find((f) => f.id === id)?.snapshot as Row,
            override: flags,
          }),
        ),
      )
        .then((results) => {
          const seconds = results.flatMap((r) =>
            r.status === "fulfilled" ? [Number(r.value.duration_sec)] : [],
          );
          for (const r of results)
            if (r.status === "rejected")
              log.warn("[vehicleRouting] Live estimate failed:", r.reason);
          if (cancelled || seconds.length === 0) return;
          set({
            estimated_duration_minutes: Math.round(Math.max(...seconds) / 60),
          });
        })
        .finally(() => !cancelled && setRoutingHere(false));
    }, 900);
    return () => {
      cancelled = true;
      clearTimeout(t);
      setRoutingHere(false);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    chosenKey,
    originText,
    destinationText,
    flags.avoid_tolls,
    flags.avoid_motorways,
    flags.avoid_ferries,
    form.travel_type,
    form.manual_duration_override,
  ]);

  // The arrival follows the departure and the estimate until it is typed.
  useEffect(() => {
    if (
      form.manual_arrival_override ||
      form.estimated_duration_minutes === null
    )
      return;
    const next = arrivalFromDeparture(
      form.departure_time,
      form.departure_date_offset,
      form.estimated_duration_minutes,
    );
    if (next)
      set({ arrival_time: next.time, arrival_date_offset: next.offset });
  }, [
    form.departure_time,
    form.departure_date_offset,
    form.estimated_duration_minutes,
    form.manual_arrival_override,
    set,
  ]);

  return { calculate, calculating, routingHere };
}
