// Builds the data-store test page (page/) into $OUT_DIR with the front end's own modules.
import { defineConfig } from "vite";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);

export default defineConfig({
  root: path.join(here, "page"),
  base: "/",
  logLevel: "warn",
  build: {
    outDir: process.env.OUT_DIR,
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
  },
});
