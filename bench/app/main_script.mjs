// The main script's size against its goal (300 KB raw), what fills it, and every script a start
// runs before its first page: the main script, the router's chunk it asks for at once, and
// what those import (a smaller main script that only moved code into them is no gain); then
// the chunks each of a few first pages asks for beyond those (the page, the layout and what they
// import), each a request and a module to link before the page draws.
//
// Run after `make build` (or `cd web && npm run build`):
//   node bench/app/main_script.mjs             sizes of web/dist's main script
//   node bench/app/main_script.mjs --modules   builds into a scratch folder first and lists
//                                              the largest packages and folders inside it
// QUELVAR_DIST=<folder> reads another build instead of web/dist (e.g. an earlier commit's).
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const GOAL_RAW = 300_000;
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const web = path.join(repo, "web");

function mainScript(dist) {
  const html = readFileSync(path.join(dist, "index.html"), "utf8");
  const src = /<script type="module"[^>]*src="\/?([^"]+)"/.exec(html)[1];
  const bytes = readFileSync(path.join(dist, src));
  return { file: src, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
}

/** The chunks a chunk imports statically (minified: `from"./x.js"`), and theirs. */
function withImports(dist, first) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const code = readFileSync(path.join(dist, "assets", file), "utf8");
    for (const m of code.matchAll(/(?:from|import)\s*"\.\/([\w.-]+\.js)"/g)) visit(m[1]);
  };
  first.forEach(visit);
  return [...seen];
}

/** Every script a start runs before it draws a page: the main script and the router's chunk. */
function startScripts(dist, main) {
  const code = readFileSync(path.join(dist, main), "utf8");
  const router = /assets\/(router-[\w-]+\.js)/.exec(code)?.[1];
  return withImports(dist, [path.basename(main), ...(router ? [router] : [])]).map((f) => ({
    file: f,
    raw: readFileSync(path.join(dist, "assets", f)).length,
  }));
}

/** Rendered bytes of the entry chunk per package (node_modules) or per web/ folder. */
async function buildWithBreakdown(outDir) {
  const require = createRequire(path.join(web, "package.json"));
  const { build } = await import(require.resolve("vite"));
  const groups = new Map();
  await build({
    root: web,
    configFile: path.join(web, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true },
    plugins: [
      {
        name: "main-script-breakdown",
        generateBundle(_, bundle) {
          for (const chunk of Object.values(bundle)) {
            if (chunk.type !== "chunk" || !chunk.isEntry) continue;
            for (const [id, m] of Object.entries(chunk.modules)) {
              const pkg = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id);
              const key = pkg ? pkg[1] : path.relative(web, id).split("/").slice(0, 2).join("/");
              groups.set(key, (groups.get(key) ?? 0) + m.renderedLength);
            }
          }
        },
      },
    ],
  });
  return [...groups].sort((a, b) => b[1] - a[1]);
}

const kb = (n) => `${(n / 1000).toFixed(1)} KB`;
let dist = process.env.QUELVAR_DIST ?? path.join(web, "dist");
let scratch = null;
let breakdown = null;
if (process.argv.includes("--modules")) {
  scratch = mkdtempSync(path.join(tmpdir(), "main-script-"));
  dist = scratch;
  breakdown = await buildWithBreakdown(scratch);
}
const s = mainScript(dist);
console.log(`main script ${s.file}`);
console.log(`  raw  ${kb(s.raw)}  goal ${kb(GOAL_RAW)}  ratio ${(s.raw / GOAL_RAW).toFixed(2)}x`);
console.log(`  gzip ${kb(s.gzip)}`);
const start = startScripts(dist, s.file);
console.log(
  `scripts a start runs before its first page: ${start.length}, ${kb(start.reduce((a, f) => a + f.raw, 0))} raw`,
);
for (const f of start) console.log(`  ${kb(f.raw).padStart(10)}  ${f.file}`);
const FIRST_PAGES = ["OnTheRoadDashboard", "Index", "TourBudget", "Quelvar"];
const assets = readdirSync(path.join(dist, "assets"));
const chunkOf = (name) => assets.find((f) => f.startsWith(`${name}-`) && f.endsWith(".js"));
// The start's scripts, and the chunks the page's HTML asks for beside them.
const html = readFileSync(path.join(dist, "index.html"), "utf8");
const started = new Set([
  ...start.map((f) => f.file),
  ...withImports(dist, [...html.matchAll(/\/assets\/([\w.-]+\.js)/g)].map((m) => m[1])),
]);
console.log("chunks a first page asks for beyond the start (with the layout's):");
for (const page of FIRST_PAGES) {
  const extra = withImports(dist, [chunkOf("Layout"), chunkOf(page)]).filter((f) => !started.has(f));
  const bytes = extra.reduce((a, f) => a + readFileSync(path.join(dist, "assets", f)).length, 0);
  console.log(`  ${page.padEnd(20)} ${String(extra.length).padStart(3)} chunks, ${kb(bytes)} raw`);
}
if (breakdown) {
  console.log("largest parts (rendered bytes before minification):");
  for (const [name, bytes] of breakdown.slice(0, 30)) console.log(`  ${kb(bytes).padStart(10)}  ${name}`);
}
if (scratch) rmSync(scratch, { recursive: true, force: true });
