// A tour's shows on one map in show order, joined by lines styled by how the party travelled
// between them, with a resizable list of every date. The page that shows it reads the records.
import { useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Loader2 } from "lucide-react";
import type * as Leaflet from "leaflet";
import { BackButton } from "../kit";
import { createLogger } from "../data/logger";
import { NavigateTo, Swatch } from "./DayMap";
import { geocodeAddress } from "./geocode";
import { circleMarker, styledLine, useLeafletMap } from "./leafletMap";
import {
  dateQuery,
  legendFor,
  legTypes,
  sheetHeightAfter,
  tourShows,
} from "./tourMapModel";
import {
  curvedPath,
  isPlaceholder,
  travelModeStyle,
  type LatLng,
} from "./travelModes";
import { useMapLibrary } from "./useMapLibrary";

type Row = Record<string, unknown>;
const log = createLogger("tour-map");
const START = { center: { lat: 51.5, lng: -0.13 }, zoom: 5 };
const monthDay = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
  timeZone: "UTC",
});
const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/** Each date geocoded once per visit: a position, or "failed". */
function usePositions(dates: Row[]) {
  const [at, setAt] = useState<Record<string, LatLng | "failed">>({});
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const d of dates) {
      const id = String(d.id);
      if (asked.current.has(id)) continue;
      asked.current.add(id);
      const query = dateQuery(d);
      if (!query) {
        setAt((a) => ({ ...a, [id]: "failed" }));
        continue;
      }
      void geocodeAddress(query).then((hit) => {
        if (!hit) log.warn("[tour-map] geocode failed", query);
        setAt((a) => ({ ...a, [id]: hit ?? "failed" }));
      });
    }
  }, [dates]);
  return at;
}

function dayTitle(d: Row): string {
  if (!text(d.day_type) || d.day_type === "show_day")
    return isPlaceholder(d.name) ? "TBC" : text(d.name);
  const words = text(d.day_type).replace(/_/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function TourMapView({
  tourName,
  dates,
  travel,
  loading,
}: {
  tourName: string;
  /** The tour's dates, in any order. */
  dates: Row[];
  /** The tour's travel records, which style the lines between shows. */
  travel: Row[];
  /** The records are still being read. */
  loading: boolean;
}) {
  const navigate = useNavigate();
  const { maps, busy, error } = useMapLibrary();
  const ref = useRef<HTMLDivElement>(null);
  const map = useLeafletMap(maps, ref, START);
  const layers = useRef(new WeakMap<Leaflet.Map, Leaflet.LayerGroup>());
  const [selected, setSelected] = useState<string | null>(null);
  const [sheet, setSheet] = useState(45);
  const drag = useRef<{ y: number; start: number; moved: boolean } | null>(
    null,
  );

  const { sorted, shows, number } = useMemo(() => tourShows(dates), [dates]);
  const types = useMemo(() => legTypes(sorted, travel), [sorted, travel]);
  const positions = usePositions(sorted);
  const pos = (d: Row) => {
    const p = positions[String(d.id)];
    return p && p !== "failed" ? p : null;
  };

  useEffect(() => {
    if (!map || !maps) return;
    const { L } = maps;
    let layer = layers.current.get(map);
    if (!layer) {
      layer = L.layerGroup().addTo(map);
      layers.current.set(map, layer);
    }
    layer.clearLayers();
    shows.forEach((show, i) => {
      if (i === 0) return;
      const a = pos(shows[i - 1]);
      const b = pos(show);
      if (!a || !b) return;
      const style = travelModeStyle(types[i - 1] ?? "unknown");
      styledLine(L, style.curved ? curvedPath(a, b) : [a, b], {
        color: style.color,
        weight: 4,
        opacity: 0.9,
        dashed: style.dashed,
        dashEvery: 14,
      }).addTo(layer);
    });
    const placed: LatLng[] = [];
    shows.forEach((show, i) => {
      const p = pos(show);
      if (!p) return;
      const on = selected === String(show.id);
      circleMarker(L, p, {
        radius: on ? 16 : 12,
        fill: on ? "#EA580C" : "#0F172A",
        label: String(i + 1),
        title: text(show.name) || `Show ${i + 1}`,
        zIndexOffset: 1000,
      })
        .on("click", () => setSelected(String(show.id)))
        .addTo(layer);
      placed.push(p);
    });
    // The page may have laid the map out since it was made; frame on its present size.
    map.invalidateSize();
    if (placed.length === 1) map.setView([placed[0].lat, placed[0].lng], 11);
    else if (placed.length > 1)
      map.fitBounds(L.latLngBounds(placed.map((p) => [p.lat, p.lng])), {
        padding: [80, 80],
      });
    // `pos` reads `positions`, which is a dependency.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [map, maps, shows, types, positions, selected]);

  const choose = (d: Row) => {
    setSelected(String(d.id));
    const p = pos(d);
    if (p && map)
      map.setView([p.lat, p.lng], map.getZoom() < 10 ? 12 : map.getZoom());
  };
  const release = (y: number) => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    const moved = Math.abs(y - d.y) > 4;
    setSheet(
      sheetHeightAfter(
        d.start,
        moved ? d.start + ((d.y - y) / window.innerHeight) * 100 : null,
      ),
    );
  };
  const legend = legendFor(types);
  const count = `${sorted.length} ${sorted.length === 1 ? "date" : "dates"}`;

  return (
    // Its own stacking context: the map's overlays and the sheet stay under dialogs and menus.
    <div className="relative isolate flex h-[calc(100vh-4rem)] flex-col">
      <header className="flex items-center gap-3 p-3">
        <BackButton onClick={() => navigate(-1)} />
        <div>
          <h1 className="text-lg font-bold">Tour Map</h1>
          <p className="text-sm text-muted-foreground">
            {text(tourName) || "Tour"} · {count}
          </p>
        </div>
      </header>
      <div className="relative flex-1">
        {error ? (
          <div role="alert" className="p-4">
            <p className="font-semibold">Couldn't load the map</p>
            <p className="text-sm">{error}</p>
          </div>
        ) : (
          <>
            {(busy || loading) && (
              <Loader2
                aria-label="Loading map"
                className="absolute left-1/2 top-1/2 z-[500] h-6 w-6 animate-spin"
              />
            )}
            <div
              ref={ref}
              data-testid="tour-map"
              className="absolute inset-0"
            />
          </>
        )}
        {legend.length > 0 && (
          <div
            className="absolute right-2 top-2 z-[500] rounded bg-background/90 p-2 text-xs"
            aria-label="Travel"
          >
            <p className="font-semibold">Travel</p>
            {legend.map((row) => (
              <p key={row.group} className="flex items-center gap-1">
                <Swatch color={row.color} dashed={row.dashed} />
                {row.label}
              </p>
            ))}
          </div>
        )}
      </div>
      <section
        aria-label="Shows"
        className="absolute inset-x-0 bottom-0 z-[600] flex flex-col rounded-t-lg border bg-background shadow-lg"
        style={{ height: `${sheet}vh` }}
      >
        <button
          type="button"
          aria-label="Resize show list"
          className="mx-auto my-1 h-2 w-12 cursor-row-resize rounded bg-muted-foreground/40"
          onPointerDown={(e) => {
            drag.current = { y: e.clientY, start: sheet, moved: false };
            e.currentTarget.setPointerCapture?.(e.pointerId);
          }}
          onPointerMove={(e) => {
            const d = drag.current;
            if (!d || Math.abs(e.clientY - d.y) <= 4) return;
            const h = d.start + ((d.y - e.clientY) / window.innerHeight) * 100;
            setSheet(Math.min(92, Math.max(8, h)));
          }}
          onPointerUp={(e) => release(e.clientY)}
        />
        <h2 className="px-3 font-semibold">
          Shows <span className="text-muted-foreground">({sorted.length})</span>
        </h2>
        <ul className="flex-1 overflow-auto px-3 pb-3">
          {sorted.length === 0 && <li>No dates yet.</li>}
          {sorted.map((d) => {
            const id = String(d.id);
            const n = number.get(id);
            const failed = n !== undefined && positions[id] === "failed";
            const query = dateQuery(d);
            const label =
              (!isPlaceholder(d.name) && text(d.name)) ||
              (!isPlaceholder(d.city) && text(d.city)) ||
              "venue";
            const p = pos(d);
            const lat = typeof d.latitude === "number" ? d.latitude : p?.lat;
            const lng = typeof d.longitude === "number" ? d.longitude : p?.lng;
            return (
              <li
                key={id}
                role="button"
                tabIndex={0}
                aria-pressed={selected === id}
                className={`flex items-center gap-3 border-b py-2 ${selected === id ? "bg-muted" : ""}`}
                onClick={() => choose(d)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    choose(d);
                  }
                }}
              >
                <span className="w-6 text-center font-bold">{n ?? "—"}</span>
                <span className="flex-1">
                  <span className="block font-medium">{dayTitle(d)}</span>
                  <span className="block text-sm text-muted-foreground">
                    {isPlaceholder(d.city) ? "—" : text(d.city)}
                    {text(d.country) ? ` · ${text(d.country)}` : ""}
                  </span>
                  {failed && (
                    <span className="block text-xs text-destructive">
                      Not on the map — add a venue address
                    </span>
                  )}
                </span>
                <span className="text-sm">
                  {d.date
                    ? monthDay.format(
                        new Date(`${String(d.date).slice(0, 10)}T00:00:00Z`),
                      )
                    : ""}
                </span>
                {n !== undefined && query && (
                  <span
                    onClick={(e) => e.stopPropagation()}
                    onKeyDown={(e) => e.stopPropagation()}
                  >
                    <NavigateTo
                      address={query}
                      label={label}
                      at={
                        typeof lat === "number" && typeof lng === "number"
                          ? { lat, lng }
                          : null
                      }
                    />
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
