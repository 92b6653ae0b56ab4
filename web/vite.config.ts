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
  return {
    root: __dirname,
    base: "/",
    envDir: path.resolve(__dirname, "../var"),
    plugins: [react(), pdfFonts(), startChunkPreloads(), policyFile(env)],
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
