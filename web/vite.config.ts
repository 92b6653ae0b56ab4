import { defineConfig, loadEnv, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { existsSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import path from "node:path";
import { within } from "../tests/timeScale.mjs";
import {
  POLICY_FILE,
  contentSecurityPolicy,
  inlineScriptHashes,
} from "./contentSecurityPolicy";

/**
 * The VITE_* lines setup writes into ../var/web.env. Vite itself reads only `.env` files,
 * so they are handed to it as environment; a variable the caller set wins.
 */
function takeWebEnv(file: string): void {
  if (!existsSync(file)) return;
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const match = /^(VITE_[A-Z0-9_]+)=(.*)$/.exec(line.trim());
    if (match && process.env[match[1]] === undefined)
      process.env[match[1]] = match[2];
  }
}

/**
 * The Unicode font the PDFs embed for characters beyond Western European (other scripts, arrows),
 * copied from the system's fonts (Debian's fonts-dejavu-core) into fonts/ of the build. Without
 * them the documents keep the built-in font.
 */
function pdfFonts(): Plugin {
  const dir =
    process.env.QUELVAR_PDF_FONT_DIR ?? "/usr/share/fonts/truetype/dejavu";
  return {
    name: "pdf-fonts",
    generateBundle() {
      for (const file of ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"]) {
        const from = path.join(dir, file);
        if (existsSync(from))
          this.emitFile({
            type: "asset",
            fileName: `fonts/${file}`,
            source: readFileSync(from),
          });
      }
    },
  };
}

/**
 * The chunks every start runs, whatever the page, asked for by the page's HTML beside the main
 * script: the sync engine (in a browser the main script asks for it only once the local store
 * is open), the backend client that every read waits for, and the router. Fetching them while
 * the main script runs takes their downloads off the start's chain; they still run when their
 * importers ask.
 */
const START_CHUNKS = [
  "sync/index.ts",
  "sync/backendClient.ts",
  "app/routing/router.ts",
];

/**
 * The browser-side store (IndexedDB and its library), which a browser's start waits for and
 * the main script asks for only once it runs. The desktop host serves SQLite and never loads
 * it, so the page asks for it only where the host's bridge is absent (the bridge is in place
 * before the page's first script).
 */
const BROWSER_START_CHUNKS = ["data/browserStore.ts"];

function startChunkPreloads(): Plugin {
  return {
    name: "start-chunk-preloads",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const bundle = ctx.bundle;
        // The app's page only: test pages built from this configuration start otherwise.
        if (!bundle || ctx.path !== "/index.html") return html;
        const chunks = Object.values(bundle).flatMap((c) =>
          c.type === "chunk" ? [c] : [],
        );
        const entry = chunks.find((c) => c.isEntry);
        // The chunks `names` need that the main script does not import (its imports already
        // have their links), and none of `known`.
        const needed = (names: string[], known = new Set<string>()) => {
          const wanted = new Set<string>();
          const add = (file: string) => {
            const chunk = bundle[file];
            if (wanted.has(file) || chunk?.type !== "chunk" || chunk === entry)
              return;
            wanted.add(file);
            chunk.imports.forEach(add);
          };
          for (const name of names) {
            const id = path.resolve(__dirname, name);
            const chunk = chunks.find((c) => c.moduleIds.includes(id));
            if (!chunk) throw new Error(`no chunk holds ${name}`);
            add(chunk.fileName);
          }
          for (const file of [...(entry?.imports ?? []), ...known])
            wanted.delete(file);
          return [...wanted];
        };
        const always = needed(START_CHUNKS);
        const browserOnly = needed(BROWSER_START_CHUNKS, new Set(always));
        // The pages' shared chunk must stay out of the start, or every start loads it.
        const started = [...(entry?.imports ?? []), ...always, ...browserOnly];
        if (started.some((file) => bundle[file]?.name === SHARED_CHUNK))
          throw new Error(
            `the start imports the pages' shared chunk (${SHARED_CHUNK})`,
          );
        return {
          html,
          tags: [
            ...always.map((file) => ({
              tag: "link",
              attrs: {
                rel: "modulepreload",
                crossorigin: true,
                href: `/${file}`,
              },
              injectTo: "head" as const,
            })),
            {
              tag: "script",
              children:
                `if (!window.__hostBridge) for (const f of ${JSON.stringify(browserOnly.map((f) => `/${f}`))}) {` +
                ` const l = document.createElement("link"); l.rel = "modulepreload"; l.crossOrigin = ""; l.href = f; document.head.append(l); }`,
              // First in the head: a script after the stylesheet's link waits for the sheet.
              injectTo: "head-prepend" as const,
            },
          ],
        };
      },
    },
  };
}

/**
 * The UI kit's components, their icons and libraries, the account's rights and the money
 * helpers: small modules nearly every page uses, each in a chunk of its own by default. A first
 * page needed some sixty chunks, each a request, a preload link and a module to link, queued
 * on the browser's few connections. Those of them whose own imports are all in the start's
 * scripts or among themselves are put into one chunk: it imports only what every start has run
 * already, so a page gets all of them in one request, without a chain of further chunks. A
 * module with an import outside that set, one page alone uses, or that is loaded on demand
 * stays where the bundler puts it.
 */
const SHARED_MODULE_MAX = 128 * 1024;
const SHARED_CHUNK = "shared";
const SHARED_KINDS =
  /\/web\/(kit|identity|money)\/|\/node_modules\/(lucide-react|@radix-ui|tailwind-merge|clsx|class-variance-authority|date-fns)\//;

/**
 * The icon library's index imports every icon (it also exports them as one object), so the
 * module graph would put all of them in the start when the start draws a few. The start's
 * modules name the icons they draw; only those are followed.
 */
const ICONS = "/node_modules/lucide-react/dist/esm/";

function iconFiles(): Map<string, string> {
  const index = path.join(__dirname, `${ICONS}lucide-react.js`);
  const files = new Map<string, string>();
  for (const [, names, file] of readFileSync(index, "utf8").matchAll(
    /export \{([^}]*)\} from '\.\/(icons\/[^']+)'/g,
  ))
    for (const [, name] of names.matchAll(/default as (\w+)/g))
      files.set(name, path.resolve(path.dirname(index), file));
  return files;
}

function iconsNamed(code: string, files: Map<string, string>): string[] {
  return [
    ...code.matchAll(/import\s*\{([^}]*)\}\s*from\s*["']lucide-react["']/g),
  ].flatMap(([, names]) =>
    names.split(",").flatMap((n) => {
      const file = files.get(n.trim().split(/\s+as\s+/)[0]);
      return file ? [file] : [];
    }),
  );
}

function sharedLeaves(): Plugin & { has(id: string): boolean } {
  let leaves = new Set<string>();
  return {
    name: "shared-leaves",
    apply: "build",
    has: (id) => leaves.has(id),
    buildEnd() {
      const info = new Map(
        [...this.getModuleIds()].flatMap((id) => {
          const module = this.getModuleInfo(id);
          return module ? [[id, module] as const] : [];
        }),
      );
      const icons = iconFiles();
      const isIcon = (id: string) => id.includes(`${ICONS}icons/`);
      // The modules `roots` import, whole; from the icon library only the icons they name.
      const closure = (roots: Iterable<string>) => {
        const seen = new Set<string>();
        const visit = (id: string) => {
          const module = info.get(id);
          if (seen.has(id) || !module) return;
          seen.add(id);
          const imports = id.includes(ICONS)
            ? module.importedIds.filter((dep) => !isIcon(dep))
            : module.importedIds;
          imports.forEach(visit);
          if (module.code) iconsNamed(module.code, icons).forEach(visit);
        };
        for (const id of roots) visit(id);
        return seen;
      };
      const start = closure([
        ...[...info.values()].filter((m) => m.isEntry).map((m) => m.id),
        ...[...START_CHUNKS, ...BROWSER_START_CHUNKS].map((name) =>
          path.resolve(__dirname, name),
        ),
      ]);
      const lazy = new Set(
        [...info.values()].flatMap((m) => m.dynamicallyImportedIds),
      );
      const sharers = new Map<string, number>();
      for (const root of lazy)
        for (const id of closure([root]))
          sharers.set(id, (sharers.get(id) ?? 0) + 1);
      const candidates = new Set(
        [...info.values()]
          .filter(
            (m) =>
              !start.has(m.id) &&
              !lazy.has(m.id) &&
              /\.[cm]?[jt]sx?$/.test(m.id.split("?")[0]) &&
              (sharers.get(m.id) ?? 0) >= 2 &&
              SHARED_KINDS.test(m.id) &&
              (m.code?.length ?? Infinity) <= SHARED_MODULE_MAX,
          )
          .map((m) => m.id),
      );
      for (let changed = true; changed;) {
        changed = false;
        for (const id of candidates)
          if (
            info
              .get(id)!
              .importedIds.some(
                (dep) => !start.has(dep) && !candidates.has(dep),
              )
          ) {
            candidates.delete(id);
            changed = true;
          }
      }
      leaves = candidates;
    },
  };
}

/**
 * The content-security policy for these settings, written beside the pages for the desktop
 * program to serve with them; the pages' inline scripts are allowed by their hashes.
 */
function policyFile(env: Record<string, string>): Plugin {
  return {
    name: "content-security-policy",
    enforce: "post",
    generateBundle(_options, bundle) {
      const hashes = Object.values(bundle).flatMap((file) =>
        file.type === "asset" && file.fileName.endsWith(".html")
          ? inlineScriptHashes(String(file.source))
          : [],
      );
      this.emitFile({
        type: "asset",
        fileName: POLICY_FILE,
        source: contentSecurityPolicy(env, hashes),
      });
    },
  };
}

// Build-time settings (backend address, anonymous key, service addresses) come from
// VITE_* variables that setup writes into ../var/web.env.
export default defineConfig(async ({ mode }) => {
  takeWebEnv(path.resolve(__dirname, "../var/web.env"));
  const env = loadEnv(mode, path.resolve(__dirname, "../var"), "VITE_");
  const shared = sharedLeaves();
  return {
    root: __dirname,
    base: "/",
    envDir: path.resolve(__dirname, "../var"),
    plugins: [
      react(),
      pdfFonts(),
      shared,
      startChunkPreloads(),
      policyFile(env),
    ],
    define: Object.fromEntries(
      Object.entries(env).map(([k, v]) => [
        `import.meta.env.${k}`,
        JSON.stringify(v),
      ]),
    ),
    build: {
      outDir: "dist",
      emptyOutDir: true,
      sourcemap: false,
      chunkSizeWarningLimit: 4096,
      rolldownOptions: {
        output: {
          codeSplitting: {
            groups: [
              // What the main script imports stays in it: the shared chunk's imports from
              // it would otherwise split the libraries both use into chunks of their own.
              { name: "index", tags: ["$initial" as const] },
              {
                name: SHARED_CHUNK,
                test: (id: string) => shared.has(id),
                includeDependenciesRecursively: false,
              },
            ],
          },
        },
      },
    },
    server: { port: 5173, strictPort: true },
    test: {
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**"],
      environment: "node",
      // Last-resort limits, longer on a busy or small machine; a test passes once its
      // condition holds. The scale is taken once, from the load when the run starts, so the
      // limits also leave room for load that comes later (the suites beside, a burner): the
      // slowest ordinary test takes about a second and a half on an idle machine.
      testTimeout: within(15_000),
      hookTimeout: within(30_000),
      teardownTimeout: within(10_000),
      // Vitest's default of one worker fewer than the cores gives a two-core machine a single
      // worker, and its second core waits on the main process, which has little to do.
      maxWorkers: Math.max(2, availableParallelism() - 1),
      setupFiles: ["data/testing/lateLogs.ts", "data/testing/timeouts.ts"],
      // Only Vitest loads its own runner's code; a build of the app does not.
      ...(mode === "test" && {
        sequence: {
          sequencer: (await import("./data/testing/integrationFirst"))
            .IntegrationFirst,
        },
      }),
    },
  };
});
