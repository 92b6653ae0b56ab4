// Runs the local store benchmark by hand: node bench/data/run.mjs
// Loads the TypeScript modules through Vite (resolved from web/node_modules).
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const require = createRequire(path.join(repo, "web/package.json"));
const { createServer } = await import(pathToFileURL(require.resolve("vite")).href);

const server = await createServer({
  configFile: false,
  root: repo,
  logLevel: "warn",
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: "custom",
  optimizeDeps: { noDiscovery: true, include: [] },
});
try {
  await server.ssrLoadModule(path.join(here, "bulkPutWhere.bench.ts"));
} finally {
  await server.close();
}
