// Builds what the shell's page tests drive: the real front end (as shipped) and the shell
// probe, a one-file script that exposes the shell's helpers to the test.
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, "../../..");
const web = path.join(repo, "web");

/** Builds web/ into a fresh folder; resolves to the folder. */
export async function buildFrontEnd() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-shell-dist-"));
  await build({
    configFile: path.join(web, "vite.config.ts"),
    root: web,
    logLevel: "error",
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}

/** Bundles web/app/testing/shellProbe.tsx into one script; resolves to its source. */
export async function bundleShellProbe() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-shell-probe-"));
  await build({
    configFile: false,
    root: web,
    logLevel: "error",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    esbuild: { jsx: "automatic" },
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      lib: {
        entry: path.join(web, "app/testing/shellProbe.tsx"),
        formats: ["iife"],
        name: "ShellProbe",
      },
    },
  });
  const file = readdirSync(outDir).find((f) => f.endsWith(".js"));
  return readFileSync(path.join(outDir, file), "utf8");
}
