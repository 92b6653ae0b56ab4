// The map library, set up once per page: the map key from the server, then Leaflet with its
// tile layer factory. Every map of the page shares the one load.
import { useEffect, useState } from "react";
import type * as Leaflet from "leaflet";
import { invokeEdgeFunction } from "../sync";
import { MAP_TILES_URL, MARKER_IMAGES_URL } from "./settings";

export interface MapLibrary {
  L: typeof Leaflet;
  /** A tile layer of the configured tile service, with its attribution. */
  tiles: () => Leaflet.TileLayer;
}

let loaded: MapLibrary | null = null;
let loading: Promise<MapLibrary> | null = null;

async function readKey(): Promise<string> {
  const { data, error } = await invokeEdgeFunction<{ apiKey?: string }>(
    "maps-config",
    {},
  );
  if (error)
    throw new Error(`maps-config: ${error.message || "invoke failed"}`);
  if (!data?.apiKey) throw new Error("maps-config returned no apiKey");
  return data.apiKey;
}

async function load(): Promise<MapLibrary> {
  const [apiKey, L] = await Promise.all([
    readKey(),
    import("leaflet").then((m) => (m.default ?? m) as typeof Leaflet),
    import("leaflet/dist/leaflet.css"),
  ]);
  if (MARKER_IMAGES_URL)
    L.Icon.Default.mergeOptions({ imagePath: MARKER_IMAGES_URL });
  else {
    const [icon, icon2x, shadow] = await Promise.all([
      import("leaflet/dist/images/marker-icon.png"),
      import("leaflet/dist/images/marker-icon-2x.png"),
      import("leaflet/dist/images/marker-shadow.png"),
    ]);
    L.Icon.Default.mergeOptions({
      iconUrl: icon.default,
      iconRetinaUrl: icon2x.default,
      shadowUrl: shadow.default,
    });
  }
  return {
    L,
    tiles: () =>
      L.tileLayer(MAP_TILES_URL, {
        apiKey,
        maxZoom: 19,
        attribution:
          '© <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a>',
      } as Leaflet.TileLayerOptions),
  };
}

/** Starts (or joins) the page's one load of the map library. */
export function loadMapLibrary(): Promise<MapLibrary> {
  if (loaded) return Promise.resolve(loaded);
  loading ??= load().then(
    (lib) => (loaded = lib),
    (e: unknown) => {
      // A failed load may be retried by the next map shown (the server may be back).
      loading = null;
      throw e;
    },
  );
  return loading;
}

/** The map library once ready, a busy flag while it loads, and the load's error. */
export function useMapLibrary(): {
  maps: MapLibrary | null;
  busy: boolean;
  error: string | null;
} {
  const [maps, setMaps] = useState<MapLibrary | null>(loaded);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (maps) return;
    let live = true;
    loadMapLibrary().then(
      (lib) => live && setMaps(lib),
      (e: unknown) =>
        live && setError(e instanceof Error ? e.message : String(e)),
    );
    return () => {
      live = false;
    };
  }, [maps]);
  return { maps, busy: !maps && !error, error };
}
