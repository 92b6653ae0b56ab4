// How each way of travelling is drawn on the maps, and which one speaks for a day.

export interface TravelModeStyle {
  color: string;
  dashed: boolean;
  curved: boolean;
  group: LegendGroup;
}

export type LegendGroup = "road" | "train" | "flight" | "ferry" | "other";

const ROAD: TravelModeStyle = {
  color: "#2563EB",
  dashed: false,
  curved: false,
  group: "road",
};

export const TRAVEL_MODE_STYLES: Record<string, TravelModeStyle> = {
  flight: { color: "#7C3AED", dashed: true, curved: true, group: "flight" },
  train: { color: "#059669", dashed: false, curved: false, group: "train" },
  bus: ROAD,
  splitter_van: ROAD,
  gear_van: ROAD,
  car: ROAD,
  ferry: { color: "#F59E0B", dashed: false, curved: false, group: "ferry" },
  other: { color: "#64748B", dashed: true, curved: false, group: "other" },
  unknown: { color: "#94A3B8", dashed: true, curved: false, group: "other" },
};

/** The style of a travel type; a type without a style of its own is drawn as "unknown". */
export const travelModeStyle = (type: unknown): TravelModeStyle =>
  (typeof type === "string" && Object.hasOwn(TRAVEL_MODE_STYLES, type)
    ? TRAVEL_MODE_STYLES[type]
    : undefined) ?? TRAVEL_MODE_STYLES.unknown;

export const TRAVEL_MODE_PRIORITY: Record<string, number> = {
  flight: 5,
  train: 4,
  ferry: 3,
  bus: 2,
  splitter_van: 2,
  gear_van: 2,
  car: 2,
  other: 1,
};

export const TRAVEL_MODE_LEGEND: readonly {
  group: LegendGroup;
  label: string;
  color: string;
  dashed: boolean;
}[] = [
  { group: "road", label: "Road", color: "#2563EB", dashed: false },
  { group: "train", label: "Train", color: "#059669", dashed: false },
  { group: "flight", label: "Flight", color: "#7C3AED", dashed: true },
  { group: "ferry", label: "Ferry", color: "#F59E0B", dashed: false },
  { group: "other", label: "Unknown", color: "#94A3B8", dashed: true },
];

/** Colours handed to the routed vehicles of a day, in order, wrapping after five. */
export const ROUTE_COLOURS = [
  "#2563EB",
  "#A855F7",
  "#EA580C",
  "#0E7C86",
  "#DB2777",
] as const;

export interface LatLng {
  lat: number;
  lng: number;
}

/**
 * A gentle arc from a to b: the quadratic Bézier curve whose control point sits off the
 * midpoint, perpendicular to the straight line; segments + 1 points.
 */
export function curvedPath(a: LatLng, b: LatLng, segments = 40): LatLng[] {
  const dLat = b.lat - a.lat;
  const dLng = b.lng - a.lng;
  const c = {
    lat: (a.lat + b.lat) / 2 - dLng * 0.15,
    lng: (a.lng + b.lng) / 2 + dLat * 0.15,
  };
  const points: LatLng[] = [];
  for (let i = 0; i <= segments; i += 1) {
    const t = i / segments;
    const u = 1 - t;
    points.push({
      lat: u * u * a.lat + 2 * u * t * c.lat + t * t * b.lat,
      lng: u * u * a.lng + 2 * u * t * c.lng + t * t * b.lng,
    });
  }
  return points;
}

/** True for an empty name or city, or one still reading "TBC" in any letter case. */
export const isPlaceholder = (value: unknown): boolean => {
  const t = typeof value === "string" ? value.trim().toLowerCase() : "";
  return t === "" || t === "tbc";
};
