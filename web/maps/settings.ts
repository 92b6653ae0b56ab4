// Addresses of the outside map services; build-time settings with public defaults.
const env = import.meta.env as Record<string, string | undefined>;

/** The public place-search service (OpenStreetMap's search API or one that answers like it). */
export const GEOCODER_URL =
  env.VITE_GEOCODER_URL || "https://nominatim.openstreetmap.org";

/**
 * The map tiles, as a Leaflet URL template ({z}/{x}/{y}; {apiKey} is filled with the key the
 * server hands out, for tile services that need one).
 */
export const MAP_TILES_URL =
  env.VITE_MAP_TILES_URL || "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

/** The road-routing service speaking the OSRM route protocol. */
export const ROUTING_URL =
  env.VITE_ROUTING_URL || "https://router.project-osrm.org";

/** Where Leaflet's default marker images live; empty uses the copies bundled with the app. */
export const MARKER_IMAGES_URL = env.VITE_MARKER_IMAGES_URL || "";
