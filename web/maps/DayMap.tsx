// One interactive map of a tour date: the venue, its hotels, every travel leg, and the road
// routes computed for the tour's vehicles, with a legend and navigation to each point.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Loader2 } from "lucide-react";
import type * as Leaflet from "leaflet";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
} from "../kit";
import { NavigateButton } from "./NavigateButton";
import { geocodeAddress } from "./geocode";
import { circleMarker, styledLine, useLeafletMap } from "./leafletMap";
import {
  addressKey,
  dayLegs,
  dayPlaces,
  dayRoutes,
  type MapPlace,
} from "./dayMapModel";
import { curvedPath, travelModeStyle, type LatLng } from "./travelModes";
import { useMapLibrary, type MapLibrary } from "./useMapLibrary";

type Row = Record<string, unknown>;
type Located = Record<string, LatLng | "failed">;

const VENUE_COLOUR = "#EA580C";
const HOTEL_COLOUR = "#0E7C86";
const START = { center: { lat: 51.5, lng: -0.13 }, zoom: 12 };

export interface DayMapProps {
  /** The tour date, or null when none is selected. */
  date: Row | null;
  venueDetails: Row[];
  /** The date's hotel stays. */
  stays: Row[];
  /** The date's travel legs, in day order. */
  legs: Row[];
  /** The legs' vehicles (with their encoded routes). */
  vehicles?: Row[];
  height?: number;
  expandable?: boolean;
  /** The weather view offered beside the map, when the page has one. */
  weather?: ReactNode;
}

/** Every distinct address geocoded once; each answer kept as a point or as failed. */
function useLocated(addresses: string[]): Located {
  const [located, setLocated] = useState<Located>({});
  // One address per key (trimmed, lower-cased), asked as first written.
  const byKey = new Map(addresses.map((a) => [addressKey(a), a.trim()]));
  const wanted = JSON.stringify([...byKey].sort());
  useEffect(() => {
    let live = true;
    for (const [key, address] of JSON.parse(wanted) as [string, string][]) {
      void geocodeAddress(address).then((hit) => {
        if (live) setLocated((l) => ({ ...l, [key]: hit ?? "failed" }));
      });
    }
    return () => {
      live = false;
    };
  }, [wanted]);
  return located;
}

function draw(
  lib: MapLibrary,
  map: Leaflet.Map,
  layer: Leaflet.LayerGroup,
  places: MapPlace[],
  legs: ReturnType<typeof dayLegs>,
  routes: ReturnType<typeof dayRoutes>,
  at: (address: string) => LatLng | null,
) {
  const { L } = lib;
  layer.clearLayers();
  const bounds = L.latLngBounds([]);
  let markers = 0;
  const mark = (m: Leaflet.Marker, p: LatLng) => {
    m.addTo(layer);
    bounds.extend([p.lat, p.lng]);
    markers += 1;
  };
  for (const place of places) {
    const p = at(place.address);
    if (!p) continue;
    const venue = place.kind === "venue";
    mark(
      circleMarker(L, p, {
        radius: venue ? 13 : 11,
        fill: venue ? VENUE_COLOUR : HOTEL_COLOUR,
        label: venue ? "V" : "H",
        title: place.label,
        zIndexOffset: venue ? 1000 : 500,
      }),
      p,
    );
  }
  const placeKeys = new Set(places.map((p) => addressKey(p.address)));
  for (const leg of legs) {
    const a = at(leg.from);
    const b = at(leg.to);
    if (!a || !b) continue;
    const own = routes.filter((r) => r.legId === leg.id);
    if (own.length) {
      for (const r of own) {
        styledLine(L, r.points, {
          color: r.color,
          weight: 4,
          opacity: 0.85,
        }).addTo(layer);
        for (const p of r.points) bounds.extend([p.lat, p.lng]);
      }
      continue;
    }
    const style = travelModeStyle(leg.mode);
    styledLine(L, style.curved ? curvedPath(a, b) : [a, b], {
      color: style.color,
      weight: 3,
      opacity: 0.9,
      dashed: style.dashed,
    }).addTo(layer);
    for (const [end, p, label] of [
      [leg.from, a, leg.fromLabel],
      [leg.to, b, leg.toLabel],
    ] as const)
      if (!placeKeys.has(addressKey(end)))
        mark(
          circleMarker(L, p, {
            radius: 6,
            fill: style.color,
            title: label,
            edge: 1,
          }),
          p,
        );
  }
  const venue = places.find((p) => p.kind === "venue");
  const venueAt = venue ? at(venue.address) : null;
  if (venueAt)
    for (const hotel of places.filter((p) => p.kind === "hotel")) {
      const h = at(hotel.address);
      if (h)
        L.polyline(
          [
            [venueAt.lat, venueAt.lng],
            [h.lat, h.lng],
          ],
          { color: "#94A3B8", weight: 2, dashArray: "1 6", interactive: false },
        ).addTo(layer);
    }
  map.invalidateSize();
  if (markers === 1) map.setView(bounds.getCenter(), 14);
  else if (bounds.isValid()) map.fitBounds(bounds, { padding: [60, 60] });
}

/** The compact navigation button of a legend row, given the point when it was located. */
export function NavigateTo({
  address,
  label,
  at,
}: {
  address: string;
  label: string;
  at?: LatLng | null;
}) {
  return (
    <NavigateButton
      compact
      address={address}
      label={label}
      title={`Navigate to ${label}`}
      latitude={at?.lat}
      longitude={at?.lng}
    />
  );
}

/** A line sample: solid, or striped when the style is dashed. */
export function Swatch({ color, dashed }: { color: string; dashed: boolean }) {
  return (
    <span
      aria-hidden
      className="inline-block h-1 w-5 rounded"
      style={{
        background: dashed
          ? `repeating-linear-gradient(90deg, ${color} 0 4px, transparent 4px 8px)`
          : color,
      }}
    />
  );
}

export function DayMap({
  date,
  venueDetails,
  stays,
  legs,
  vehicles = [],
  height = 320,
  expandable = true,
  weather,
}: DayMapProps) {
  const { maps, busy, error } = useMapLibrary();
  const [view, setView] = useState<"map" | "weather">("map");
  const [expanded, setExpanded] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const places = useMemo(
    () => (date ? dayPlaces(date, venueDetails, stays) : []),
    [date, venueDetails, stays],
  );
  const mapLegs = useMemo(() => dayLegs(legs), [legs]);
  const routes = useMemo(() => dayRoutes(vehicles), [vehicles]);
  const located = useLocated([
    ...places.map((p) => p.address),
    ...mapLegs.flatMap((l) => [l.from, l.to]),
  ]);
  const empty = places.length === 0 && mapLegs.length === 0;
  const map = useLeafletMap(empty ? null : maps, ref, START);
  const layers = useRef(new WeakMap<Leaflet.Map, Leaflet.LayerGroup>());
  const at = (address: string) => {
    const p = located[addressKey(address)];
    return p && p !== "failed" ? p : null;
  };

  useEffect(() => {
    if (!map || !maps) return;
    let layer = layers.current.get(map);
    if (!layer) {
      layer = maps.L.layerGroup().addTo(map);
      layers.current.set(map, layer);
    }
    draw(maps, map, layer, places, mapLegs, routes, at);
    // `at` reads `located`, which is a dependency.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [map, maps, places, mapLegs, routes, located]);

  if (!date)
    return <p className="text-sm text-muted-foreground">No venue selected.</p>;
  // The weather stays reachable when there is nothing to map.
  const switcher = weather && (
    <div className="flex gap-1" aria-label="Map or weather" role="group">
      {(["map", "weather"] as const).map((v) => (
        <Button
          key={v}
          size="sm"
          aria-pressed={view === v}
          variant={view === v ? "default" : "outline"}
          onClick={() => setView(v)}
        >
          {v === "map" ? "Map" : "Weather"}
        </Button>
      ))}
    </div>
  );
  if (empty)
    return (
      <div className="space-y-2">
        {switcher}
        {view === "weather" && weather ? (
          weather
        ) : (
          <p className="text-sm text-muted-foreground">
            Add a venue address, hotel, or travel leg to see them on the map.
          </p>
        )}
      </div>
    );
  const failed = (address: string) => located[addressKey(address)] === "failed";

  return (
    <div className="space-y-2" aria-label="Day Map" role="group">
      {switcher}
      {/* Its own stacking context: the weather panel's z-index stays inside the map. */}
      <div className="relative isolate" style={{ height }}>
        {error ? (
          <p role="alert" className="text-sm text-destructive">
            Couldn't load the map: {error}
          </p>
        ) : (
          <>
            {busy && (
              <Loader2
                aria-label="Loading map"
                className="absolute left-1/2 top-1/2 h-6 w-6 animate-spin"
              />
            )}
            <div
              ref={ref}
              data-testid="day-map"
              className="h-full w-full rounded"
            />
          </>
        )}
        {view === "weather" && weather && (
          <div className="absolute inset-0 z-[1000] overflow-auto bg-background">
            {weather}
          </div>
        )}
      </div>
      {expandable && maps && !error && (
        <Button size="sm" variant="outline" onClick={() => setExpanded(true)}>
          Expand map
        </Button>
      )}
      <ul className="space-y-1 text-sm" aria-label="Map legend">
        {places.map((p) => {
          const hit = at(p.address);
          return (
            <li
              key={`${p.kind}-${p.address}`}
              className="flex items-center gap-2"
            >
              <span
                aria-hidden
                className="inline-block h-3 w-3 rounded-full"
                style={{
                  background: p.kind === "venue" ? VENUE_COLOUR : HOTEL_COLOUR,
                }}
              />
              <span>{p.kind === "venue" ? "Venue" : "Hotel"}</span>
              <span className="font-medium">{p.label}</span>
              {failed(p.address) && (
                <span className="text-muted-foreground">· not found</span>
              )}
              <NavigateTo address={p.address} label={p.label} at={hit} />
            </li>
          );
        })}
        {mapLegs.map((l) => {
          const style = travelModeStyle(l.mode);
          const hit = at(l.to);
          return (
            <li key={l.id} className="flex items-center gap-2">
              <Swatch color={style.color} dashed={style.dashed} />
              <span>{l.mode.replace(/_/g, " ")}</span>
              <span>
                {l.fromLabel} → {l.toLabel}
              </span>
              <NavigateTo address={l.to} label={l.toLabel} at={hit} />
            </li>
          );
        })}
      </ul>
      {expandable && (
        <Dialog open={expanded} onOpenChange={setExpanded}>
          <DialogContent className="max-h-[95vh] max-w-[95vw] overflow-y-auto">
            <DialogHeader>
              <DialogTitle>Day Map</DialogTitle>
            </DialogHeader>
            {expanded && (
              <DayMap
                date={date}
                venueDetails={venueDetails}
                stays={stays}
                legs={legs}
                vehicles={vehicles}
                expandable={false}
                height={
                  typeof window === "undefined"
                    ? 720
                    : Math.round(window.innerHeight * 0.85)
                }
              />
            )}
            <Button variant="outline" onClick={() => setExpanded(false)}>
              Close
            </Button>
          </DialogContent>
        </Dialog>
      )}
    </div>
  );
}
