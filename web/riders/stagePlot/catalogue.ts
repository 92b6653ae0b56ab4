// The stage-plot icon catalogue: its manifest is a file of the embedded front end, read once per
// editor opening (and kept an hour for the channel sync).
import { createLogger } from "../../data/logger";

export interface CatalogueItem {
  id: string;
  label: string;
  /** "v2/<id>.png", relative to ICON_ROOT. */
  file: string;
  /** Pixel size of the image. */
  width: number;
  height: number;
}
export interface CatalogueCategory {
  id: string;
  label: string;
  items: CatalogueItem[];
}
export interface CatalogueManifest {
  version: string;
  categories: CatalogueCategory[];
}

export const ICON_ROOT = "/stageplot-icons/";
export const MANIFEST_URL = `${ICON_ROOT}v2/manifest.json`;
const KEEP_MS = 3_600_000;
const log = createLogger("StagePlot");

let cached: { at: number; value: Promise<CatalogueManifest> } | null = null;

async function fetchManifest(): Promise<CatalogueManifest> {
  const res = await fetch(MANIFEST_URL);
  if (!res.ok) throw new Error(`manifest ${res.status}`);
  const body = (await res.json()) as CatalogueManifest;
  if (!Array.isArray(body?.categories))
    throw new Error("manifest has no categories");
  return body;
}

/** The manifest, fetched at most once an hour unless `fresh`; rejects when it cannot be read. */
export function loadManifest(fresh = false): Promise<CatalogueManifest> {
  if (!fresh && cached && Date.now() - cached.at < KEEP_MS) return cached.value;
  const value = fetchManifest();
  cached = { at: Date.now(), value };
  value.catch((e) => {
    if (cached?.value === value) cached = null;
    log.error("Failed to load stageplot icons manifest:", e);
  });
  return value;
}

/** Catalogue label by item id. */
export function labelsById(m: CatalogueManifest | null): Map<string, string> {
  const out = new Map<string, string>();
  for (const c of m?.categories ?? [])
    for (const i of c.items) out.set(i.id, i.label);
  return out;
}
