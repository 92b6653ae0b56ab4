// The tour's road route through its dates: distance, fuel and toll estimates, the route on a
// map and a breakdown per leg.
import { useEffect, useRef, useState } from "react";
import { Loader2 } from "lucide-react";
import { Button, formatMoney } from "../kit";
import { placeLine } from "../places";
import { createLogger } from "../data/logger";
import type { EntityRecord } from "../sync/index";
import { calculateRoute, type RouteResult } from "./routing";
import { useMapLibrary } from "./useMapLibrary";

const log = createLogger("RoutingMap");
const when = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  year: "numeric",
});
const text = (v: unknown) => (typeof v === "string" ? v : "");

function RouteCanvas({ result }: { result: RouteResult }) {
  const { maps, error } = useMapLibrary();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    const first = result.venues[0];
    if (!maps || !el || !first) return;
    const { L } = maps;
    const map = L.map(el).setView([first.latitude, first.longitude], 6);
    maps.tiles().addTo(map);
    for (const v of result.venues) {
      const popup = document.createElement("div");
      for (const line of [
        text(v.name),
        placeLine(v.city, v.country),
        v.date
          ? when.format(new Date(`${String(v.date).slice(0, 10)}T00:00:00`))
          : "",
      ]) {
        const p = document.createElement("p");
        p.textContent = line;
        popup.append(p);
      }
      L.marker([v.latitude, v.longitude], { title: text(v.name) })
        .bindPopup(popup)
        .addTo(map);
    }
    for (const leg of result.legs)
      L.polyline(leg.geometry, {
        color: "#a855f7",
        weight: 4,
        opacity: 0.7,
      }).addTo(map);
    return () => {
      map.remove();
    };
  }, [maps, result]);
  if (error) return <p role="alert">Couldn't load the map: {error}</p>;
  return (
    <div
      ref={ref}
      data-testid="routing-map"
      style={{ height: 500 }}
      className="rounded"
    />
  );
}

/**
 * The routing map over the tour's rows as the page holds them, so a venue just added or edited
 * is routed too. Coordinates found are written to the rows through `savePlace`, and `onPlaced`
 * lets the page read them again, so the next calculation looks up only the rows still without a
 * place.
 */
export function RoutingMap({
  rows,
  savePlace,
  onPlaced,
}: {
  rows: EntityRecord[] | null;
  savePlace: (
    id: string,
    at: { latitude: number; longitude: number },
  ) => Promise<unknown>;
  onPlaced: () => unknown;
}) {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<RouteResult | null>(null);

  const calculate = async () => {
    const list = rows ?? [];
    if (list.length < 2) {
      window.alert("You need at least 2 venues to calculate a route");
      return;
    }
    setBusy(true);
    let placedAny = false;
    try {
      setResult(
        await calculateRoute(list, async (id, at) => {
          placedAny = true;
          return savePlace(id, at);
        }),
      );
    } catch (e) {
      log.error("route failed", e);
      window.alert("Failed to calculate route. Please check venue addresses.");
    } finally {
      setBusy(false);
      if (placedAny) await onPlaced();
    }
  };

  const n = rows?.length ?? 0;
  return (
    <section aria-label="Tour Routing Map" className="space-y-3">
      <div className="flex items-center justify-between">
        <h3 className="text-lg font-semibold">Tour Routing Map</h3>
        <Button onClick={() => calculate()} disabled={busy || n < 2}>
          {busy && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}
          {busy ? "Calculating..." : "Calculate Route"}
        </Button>
      </div>
      {rows && n === 0 && (
        <p className="text-sm text-slate-500">
          No venues added yet. Add venues to generate a tour route map.
        </p>
      )}
      {n > 0 && !result && (
        <p className="text-sm text-slate-500">
          {n} {n === 1 ? "venue" : "venues"} added
          <br />
          Click "Calculate Route" to generate the map and cost estimates
        </p>
      )}
      {result && (
        <>
          <div className="grid grid-cols-3 gap-3">
            {[
              ["Total Distance", `${result.totalMiles.toFixed(1)} miles`],
              ["Est. Fuel (24mpg)", `${result.litres.toFixed(1)} litres`],
              ["Est. Tolls", formatMoney(result.estimatedTollCost)],
            ].map(([label, value]) => (
              <div key={label} className="rounded border p-3">
                <p className="text-xs text-slate-500">{label}</p>
                <p className="text-lg font-semibold">{value}</p>
              </div>
            ))}
          </div>
          <RouteCanvas result={result} />
          <h4 className="font-semibold">Route Breakdown</h4>
          <ul className="divide-y text-sm" aria-label="Route Breakdown">
            {result.legs.map((leg, i) => (
              <li key={i} className="flex justify-between p-2">
                <span>
                  {leg.from} → {leg.to}
                </span>
                <span>{leg.miles.toFixed(1)} miles</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
