#!/usr/bin/env node
// The import picture of web/: which top-level folder imports which, drawn from the TypeScript
// sources (static imports, re-exports and lazy `import()`; tests and test helpers left out).
//   node scripts/layers.mjs          check the layers; exits non-zero on a finding (lint runs it)
//   node scripts/layers.mjs graph    print every folder → folder edge with its number of imports
//   node scripts/layers.mjs why A B  print the files of folder A that import folder B
//
// The layers, bottom to top. A folder imports only folders of its own layer or below; within a
// layer the edges may not close a circle, nor may the files of one folder import each other in a
// circle. Nothing imports the shell (web/app) but its own files
// and the page's entry (index.html loads app/main.tsx).
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const web = path.join(root, "web");
const ts = createRequire(path.join(web, "package.json"))("typescript");

export const LAYERS = [
  ["data"],
  ["sync"],
  ["kit"],
  ["money", "places"],
  ["maps"],
  ["identity", "messages", "tours", "budget", "road", "venue-day", "advance", "riders", "merch", "venues"],
  ["app"],
];
const layerOf = new Map(LAYERS.flatMap((folders, i) => folders.map((f) => [f, i])));
const SKIP_DIRS = new Set(["node_modules", "dist", "public", "testing"]);
const isTest = (file) => /\.test\.tsx?$/.test(file);

function sources(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) {
      if (!SKIP_DIRS.has(name)) sources(full, out);
    } else if (/\.tsx?$/.test(name) && !name.endsWith(".d.ts") && !isTest(name)) {
      out.push(full);
    }
  }
  return out;
}

/** The top-level folder of web/ a path lies in or names ("" for a file at web/'s top). */
function folderOf(file, isImport = false) {
  const rel = path.relative(web, file).split(path.sep);
  return rel.length > 1 || isImport ? rel[0] : "";
}

/** A relative import's file: the path as written, or with a TypeScript ending or index file. */
function resolved(target) {
  for (const ending of ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]) {
    const file = target + ending;
    if (/\.tsx?$/.test(file) && existsSync(file) && statSync(file).isFile()) return file;
  }
  return null;
}

/** Every relative import of the front end's sources inside web/, as importing file and target. */
function imports() {
  const found = [];
  for (const file of sources(web)) {
    const info = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    for (const { fileName } of info.importedFiles) {
      if (!fileName.startsWith(".")) continue;
      const target = path.resolve(path.dirname(file), fileName);
      if (target.startsWith(web + path.sep)) found.push({ file, target });
    }
  }
  return found;
}

/** Every import of the front end that crosses from one folder of web/ into another. */
export function crossings(list = imports()) {
  const found = [];
  for (const { file, target } of list) {
    const from = folderOf(file);
    const to = folderOf(target, true);
    if (from && to && to !== from) found.push({ file: path.relative(root, file), from, to });
  }
  return found;
}

/** The imports between two files of one folder of web/ (files named from the checkout). */
export function innerImports(list = imports()) {
  const found = [];
  for (const { file, target } of list) {
    const to = resolved(target);
    const from = folderOf(file);
    if (from && to && folderOf(to) === from)
      found.push({ from: path.relative(root, file), to: path.relative(root, to) });
  }
  return found;
}

function edgeCounts(list) {
  const counts = new Map();
  for (const { from, to } of list) {
    const key = `${from} → ${to}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

/** The circles among the given edges: strongly connected groups of more than one folder. */
function circles(edges) {
  const next = new Map();
  for (const { from, to } of edges) {
    if (!next.has(from)) next.set(from, new Set());
    next.get(from).add(to);
  }
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let counter = 0;
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of next.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v), index.get(w)));
      }
    }
    if (low.get(v) === index.get(v)) {
      const group = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1) groups.push(group.sort());
    }
  };
  for (const v of next.keys()) if (!index.has(v)) visit(v);
  return groups;
}

/**
 * The findings: imports into the shell, imports that climb a layer, circles between folders and
 * between the files of one folder, unknown folders.
 */
export function findings(all = imports()) {
  const list = crossings(all);
  const out = [];
  const seen = new Set();
  for (const { file, from, to } of list) {
    const key = `${file} ${to}`;
    if (seen.has(key)) continue;
    seen.add(key);
    if (to === "app") {
      out.push(`${file}: imports web/app; only the shell's own files and the page's entry do`);
      continue;
    }
    for (const folder of [from, to]) {
      if (!layerOf.has(folder)) out.push(`${file}: web/${folder} is in no layer (add it to scripts/layers.mjs)`);
    }
    if (layerOf.get(to) > layerOf.get(from)) {
      out.push(`${file}: web/${from} imports web/${to}, a higher layer`);
    }
  }
  for (const group of circles(list.filter(({ to }) => to !== "app"))) {
    const files = list
      .filter(({ from, to }) => group.includes(from) && group.includes(to))
      .map(({ file, to }) => `    ${file} → ${to}`);
    out.push(`circle between ${group.map((f) => `web/${f}`).join(", ")}:\n${[...new Set(files)].join("\n")}`);
  }
  const inner = innerImports(all);
  for (const group of circles(inner)) {
    const files = inner
      .filter(({ from, to }) => group.includes(from) && group.includes(to))
      .map(({ from, to }) => `    ${from} → ${to}`);
    out.push(`circle between files of web/${folderOf(path.join(root, group[0]))}:\n${files.join("\n")}`);
  }
  return out;
}

const [mode = "check", a, b] = process.argv.slice(2);
if (mode === "graph") {
  const counts = edgeCounts(crossings());
  for (const [edge, n] of [...counts].sort()) console.log(`${edge}  (${n})`);
} else if (mode === "why") {
  for (const { file, from, to } of crossings()) if (from === a && to === b) console.log(file);
} else if (mode === "check") {
  const problems = findings();
  for (const p of problems) console.error(`[layers] ${p}`);
  process.exit(problems.length ? 1 : 0);
} else {
  console.error("usage: node scripts/layers.mjs [check|graph|why <from> <to>]");
  process.exit(2);
}
