// Lint rules of the front end (web/) and the test drivers (tests/). Run through
// `make lint` (scripts/lint.sh); the packages come from web/node_modules.
import { createRequire } from "node:module";

const require = createRequire(new URL("./web/package.json", import.meta.url));
const { default: js } = await import(require.resolve("@eslint/js"));
const { default: tseslint } = await import(require.resolve("typescript-eslint"));
const { default: globals } = await import(require.resolve("globals"));
const { default: reactHooks } = await import(require.resolve("eslint-plugin-react-hooks"));

const FEATURES = [
  "identity",
  "tours",
  "budget",
  "road",
  "venue-day",
  "advance",
  "riders",
  "merch",
  "messages",
  "venues",
];

/** A relative import that climbs to `web/<dir>` and goes on past it (or, `bare`, ends there). */
const into = (dir, rest = "/(?!testing/).+") => `^(\\.\\./)+${dir}${rest}$`;

// The backend client library and the browser store are private to their layers: the rest of
// the front end reaches data through `api` (web/sync) and host services through data/host.
const backendClient = {
  group: ["@supabase/*"],
  message: "The backend client is private to web/sync: use the operations on `api`.",
};
const browserStore = {
  group: ["dexie", "dexie/*"],
  message: "The browser store is private to web/data.",
};
const rawClientExport = {
  regex: into("sync", "(/index)?"),
  importNames: ["supabase"],
  message: "The backend client is private to web/sync: use the operations on `api`.",
};
// The local store's tables are reached through `api.local` and the entity repositories, which
// keep the sync queue's rules; waiting for the store to open (`ensureDbReady`) stays public.
const storeExports = {
  regex: into("data", "(/index)?"),
  importNames: [
    "default",
    "db",
    "dexieDb",
    "dbReady",
    "getStorageAdapter",
    "SQLiteAdapter",
    "IndexedDBAdapter",
    "AdapterTable",
    "AdapterQuery",
  ],
  message: "The local store is private to web/data and web/sync: use `api.local` or the repositories on `api`.",
};
const layerInternals = {
  regex: into("(sync|data)", "/(?!index$|host$|logger$|testing/).+"),
  message: "Import web/sync and web/data through their index (web/data/host and web/data/logger are public too).",
};

/** What code outside web/sync and web/data may not import. */
function restricted(...extra) {
  return ["error", { patterns: [backendClient, browserStore, rawClientExport, storeExports, layerInternals, ...extra] }];
}

// The layers, bottom to top: data, sync, the kit, money and places, the maps library, the
// features, the shell. Each imports only its own layer and those below; scripts/layers.mjs (run
// by scripts/lint.sh) checks the same order over the whole import picture, and that the
// features' imports of each other close no circle.
const LOWER_LIBRARIES = ["money", "places"];
const shell = {
  regex: into("app", "(/.*)?"),
  message: "Nothing imports the shell (web/app) but its own files and the page's entry.",
};
const kitInternals = {
  regex: into("kit", "/(?!index$|testing/).+"),
  message: "Use the kit through web/kit (its index).",
};
const libraryInternals = {
  regex: into(`(${LOWER_LIBRARIES.join("|")})`, "/(?!index$|testing/).+"),
  message: "Import web/money and web/places through their index.",
};
const noFeature = (who) => ({
  regex: into(`(${FEATURES.join("|")})`, "(/.*)?"),
  message: `${who} imports no feature.`,
});
const noneOf = (dirs, message) => ({ regex: into(`(${dirs.join("|")})`, "(/.*)?"), message });

const otherFeatures = (own) => ({
  regex: into(`(${FEATURES.filter((f) => f !== own).join("|")})`, "/(?!index$|testing/).+"),
  message: "Import another feature only through its index.ts.",
});

export default tseslint.config(
  {
    ignores: [
      "web/dist/**",
      "web/node_modules/**",
      "tests/node_modules/**",
      "tests/e2e/**/out/**",
      "build*/**",
      "var/**",
      "web/public/**",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/consistent-type-imports": [
        "error",
        { fixStyle: "inline-type-imports", disallowTypeAnnotations: false },
      ],
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
      "no-console": "error",
    },
  },
  // Layers: web/data at the bottom, web/sync over it, then the kit, money and places, maps, the
  // features and the shell.
  {
    files: ["web/data/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [backendClient] }] },
  },
  {
    files: ["web/kit/**"],
    rules: {
      "no-restricted-imports": restricted(
        noFeature("The kit"),
        shell,
        noneOf([...LOWER_LIBRARIES, "maps"], "The kit imports nothing of the layers above it."),
      ),
    },
  },
  {
    files: LOWER_LIBRARIES.map((dir) => `web/${dir}/**`),
    rules: {
      "no-restricted-imports": restricted(
        noFeature("A library below the features"),
        shell,
        kitInternals,
        noneOf(["maps"], "Money and places import nothing of the maps library above them."),
      ),
    },
  },
  {
    files: ["web/maps/**"],
    rules: {
      "no-restricted-imports": restricted(
        noFeature("The maps library (take what it draws as arguments)"),
        shell,
        kitInternals,
        libraryInternals,
      ),
    },
  },
  {
    files: ["web/app/**"],
    rules: { "no-restricted-imports": restricted() },
  },
  ...FEATURES.map((feature) => ({
    files: [`web/${feature}/**`],
    rules: { "no-restricted-imports": restricted(otherFeatures(feature), shell, kitInternals, libraryInternals) },
  })),
  // Tests reach into the layer they check and set up their fixtures with the backend client.
  {
    files: ["tests/**", "web/**/*.test.{ts,tsx}", "web/**/testing/**"],
    rules: { "no-restricted-imports": "off" },
  },
  // The one sink of the one logger writes to the console; tests and tools print freely.
  {
    files: [
      "web/data/logger.ts",
      "tests/**",
      "web/**/*.test.{ts,tsx}",
      "web/**/testing/**",
      "web/app/tools/**",
      "web/vite.config.ts",
    ],
    rules: { "no-console": "off" },
  },
);
