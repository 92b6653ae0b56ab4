// A Leaflet map bound to a React element, and the marker and line shapes the maps share.
import { useEffect, useState, type RefObject } from "react";
import type * as Leaflet from "leaflet";
import type { MapLibrary } from "./useMapLibrary";
import type { LatLng } from "./travelModes";

/** Creates the map in `ref` once the library is ready; removed when the element goes. */
export function useLeafletMap(
  lib: MapLibrary | null,
  ref: RefObject<HTMLElement | null>,
  start: { center: LatLng; zoom: number },
): Leaflet.Map | null {
  const [map, setMap] = useState<Leaflet.Map | null>(null);
  const { lat, lng } = start.center;
  const { zoom } = start;
  useEffect(() => {
    const el = ref.current;
    if (!lib || !el) return;
    const m = lib.L.map(el, {
      center: [lat, lng],
      zoom,
      zoomControl: true,
      attributionControl: true,
      scrollWheelZoom: true,
    });
    lib.tiles().addTo(m);
    setMap(m);
    return () => {
      setMap(null);
      m.remove();
    };
  }, [lib, ref, lat, lng, zoom]);
  return map;
}

const escapeHtml = (s: string) =>
  s.replace(
    /[&<>"']/g,
    (c) =>
      ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[
        c
      ]!,
  );

/**
 * A filled circle with a white edge and an optional white label, `radius` pixels across half;
 * its title names it for the pointer and for assistive technology.
 */
export function circleMarker(
  L: typeof Leaflet,
  at: LatLng,
  {
    radius,
    fill,
    label = "",
    title,
    edge = 2,
    zIndexOffset = 0,
  }: {
    radius: number;
    fill: string;
    label?: string;
    title: string;
    edge?: number;
    zIndexOffset?: number;
  },
): Leaflet.Marker {
  const size = radius * 2;
  const html =
    `<div style="box-sizing:border-box;width:${size}px;height:${size}px;border-radius:50%;` +
    `background:${fill};border:${edge}px solid #fff;color:#fff;font:bold 12px/${size - 2 * edge}px sans-serif;` +
    `text-align:center">${escapeHtml(label)}</div>`;
  return L.marker([at.lat, at.lng], {
    title,
    alt: title,
    zIndexOffset,
    icon: L.divIcon({
      html,
      className: "quelvar-map-marker",
      iconSize: [size, size],
      iconAnchor: [radius, radius],
    }),
  });
}

/** A line through the points; dashed lines repeat a short dash every `dashEvery` pixels. */
export function styledLine(
  L: typeof Leaflet,
  points: LatLng[],
  {
    color,
    weight,
    opacity,
    dashed = false,
    dashEvery = 12,
  }: {
    color: string;
    weight: number;
    opacity: number;
    dashed?: boolean;
    dashEvery?: number;
  },
): Leaflet.Polyline {
  return L.polyline(
    points.map((p) => [p.lat, p.lng] as [number, number]),
    {
      color,
      weight,
      opacity: dashed ? 1 : opacity,
      dashArray: dashed ? `4 ${dashEvery - 4}` : undefined,
      interactive: false,
    },
  );
}
