/**
 * The content-security policy the desktop program serves with the app's pages. It allows what
 * the app loads and nothing else: its own files (`app://localhost`, "'self'"), the backend at
 * its build-time address (requests, its realtime socket, stored images and documents), and the
 * outside services configured by the build's VITE_* settings (places, routes, weather and
 * exchange rates as requests; map tiles and marker images as images). The build writes it into
 * the front end as `content-security-policy.txt`, which the program reads from its embedded copy.
 *
 * Styles may be inline (the UI libraries set style attributes and add style elements); scripts
 * only from the app's own files and the page's own inline scripts by their hashes, never from
 * plugins, and no frame of another site may hold the page. Code already in the page may still
 * make functions from text ('unsafe-eval'): the HEIC photo converter (heic2any) builds its
 * functions that way in a worker of its own, which takes the page's policy, and without it
 * HEIC receipts would go up unconverted. No script can enter from outside the app's files.
 */
import { createHash } from "node:crypto";

export const POLICY_FILE = "content-security-policy.txt";

type Env = Record<string, string | undefined>;

/** Each service setting with the default the front end uses when the build leaves it unset. */
export const SERVICE_DEFAULTS = {
  VITE_SUPABASE_URL: "http://127.0.0.1:54321",
  VITE_GEOCODER_URL: "https://nominatim.openstreetmap.org",
  VITE_ROUTING_URL: "https://router.project-osrm.org",
  VITE_WEATHER_GEOCODING_URL: "https://geocoding-api.open-meteo.com",
  VITE_WEATHER_FORECAST_URL: "https://api.open-meteo.com",
  VITE_WEATHER_ARCHIVE_URL: "https://archive-api.open-meteo.com",
  VITE_FX_LATEST_URL: "https://api.exchangerate-api.com",
  VITE_FX_DATED_URL: "https://api.frankfurter.app",
  VITE_MAP_TILES_URL: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
  VITE_MARKER_IMAGES_URL: "",
} as const;

type Service = keyof typeof SERVICE_DEFAULTS;

const REQUESTED: Service[] = [
  "VITE_GEOCODER_URL",
  "VITE_ROUTING_URL",
  "VITE_WEATHER_GEOCODING_URL",
  "VITE_WEATHER_FORECAST_URL",
  "VITE_WEATHER_ARCHIVE_URL",
  "VITE_FX_LATEST_URL",
  "VITE_FX_DATED_URL",
];
const IMAGES: Service[] = ["VITE_MAP_TILES_URL", "VITE_MARKER_IMAGES_URL"];

/**
 * The origin of an address as a policy source: scheme and host (with its port), a template's
 * placeholders in the host (a tile server's `{s}` subdomains) widened to `*`. Nothing for an
 * empty setting or one that is not an http(s) address.
 */
export function sourceOf(address: string): string | null {
  const m = /^(https?):\/\/([^/?#\s]+)/i.exec(address.trim());
  if (!m) return null;
  const host = m[2].replace(/^[^@]*@/, "").replace(/\{[^}]*\}/g, "*");
  if (!/^[A-Za-z0-9.*:[\]-]+$/.test(host)) return null;
  return `${m[1].toLowerCase()}://${host.toLowerCase()}`;
}

function setting(env: Env, name: Service): string {
  return env[name] || SERVICE_DEFAULTS[name];
}

/** `sha256-…` of each inline script (a `<script>` without `src`) of an HTML text. */
export function inlineScriptHashes(html: string): string[] {
  const hashes: string[] = [];
  for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (/\bsrc\s*=/i.test(m[1]) || m[2] === "") continue;
    hashes.push(
      `'sha256-${createHash("sha256").update(m[2], "utf8").digest("base64")}'`,
    );
  }
  return hashes;
}

/** The policy for a build with settings `env` whose pages hold `inlineScripts` hashes. */
export function contentSecurityPolicy(
  env: Env,
  inlineScripts: string[] = [],
): string {
  const unique = (list: (string | null)[]) =>
    [...new Set(list.filter((s): s is string => s !== null))].join(" ");
  const backend = sourceOf(setting(env, "VITE_SUPABASE_URL"));
  // The realtime socket of the backend: ws: beside http:, wss: beside https:.
  const socket = backend?.replace(/^http/, "ws") ?? null;
  const requested = REQUESTED.map((name) => sourceOf(setting(env, name)));
  const images = IMAGES.map((name) => sourceOf(setting(env, name)));
  const directives: [string, string][] = [
    ["default-src", "'self'"],
    ["script-src", unique(["'self'", "'unsafe-eval'", ...inlineScripts])],
    ["style-src", "'self' 'unsafe-inline'"],
    ["img-src", unique(["'self'", "data:", "blob:", backend, ...images])],
    ["font-src", "'self' data:"],
    [
      "connect-src",
      unique(["'self'", "data:", "blob:", backend, socket, ...requested]),
    ],
    ["media-src", unique(["'self'", "blob:", backend])],
    ["frame-src", unique(["'self'", "blob:", backend])],
    ["worker-src", "'self' blob:"],
    ["object-src", "'none'"],
    ["base-uri", "'self'"],
    ["form-action", "'self'"],
    ["frame-ancestors", "'self'"],
  ];
  return directives.map(([name, value]) => `${name} ${value}`).join("; ");
}
