// Memory of the real desktop program (the host and every engine process it started) after a
// full sync of the large team (68,220 records) and after each of two visits of every page,
// against a minimal WebKitGTK program (minimal_page.cpp) holding the program's own front end
// at its sign-in page. Each run starts both on fresh data; the figure is the proportional set
// size (PSS, shared pages split between the processes that map them) summed over the process
// tree, with the resident size (RSS) summed beside it.
//
// Run by hand with the local backend started (bash scripts/backend.sh start) and the program
// built (make build):
//   set -a; . var/backend.env; set +a
//   QUELVAR_BACKEND_URL=http://127.0.0.1:$QUELVAR_GATEWAY_PORT QUELVAR_ANON_KEY=$ANON_KEY \
//     xvfb-run -a node bench/memory/run.mjs       (RUNS=3)
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { startApp, startDriver, waitFor } from "../../tests/e2e/desktop/harness.mjs";
import { assertProgramBackend, signIn } from "../../tests/e2e/desktop/budget-app.mjs";
import { ANON_KEY, BACKEND_URL, skipWithoutBackend } from "../../tests/e2e/desktop/probe.mjs";
import { seedTeamAccount, VENUE_DAY } from "../sync/largeTeam.mjs";
import { machine, median } from "../harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const { createClient } = createRequire(path.join(repo, "tests/e2e/desktop/harness.mjs"))("@supabase/supabase-js");
const runs = Number(process.env.RUNS || 3);
const SYNCED = ["artists", "tours", "tour_dates", ...VENUE_DAY.map(([t]) => t)];
const SIGN_IN_PAGE = "[data-testid=landing-form]";

if (skipWithoutBackend("the memory benchmark")) process.exit(1);

/** The minimal program, compiled by hand beside the other temporary files when it changed. */
function minimalProgram() {
  const source = path.join(here, "minimal_page.cpp");
  const binary = path.join(tmpdir(), "quelvar-bench-minimal-page");
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], { encoding: "utf8" });
    execFileSync("sh", ["-c", `g++ -std=c++20 -O2 -o '${binary}' '${source}' ${flags.trim()}`], { stdio: "inherit" });
  }
  return binary;
}

/** `root` and every process under it. */
function tree(root) {
  const parent = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid);
  return out;
}

/** PSS and RSS in MB summed over `root`'s process tree, and each process's PSS by its name. */
function memory(root) {
  let pss = 0;
  let rss = 0;
  const names = [];
  for (const pid of tree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const own = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
      pss += own;
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) / 1024;
      names.push(`${readFileSync(`/proc/${pid}/comm`, "utf8").trim()} ${own.toFixed(0)}`);
    } catch {
      // gone meanwhile
    }
  }
  return { pss, rss, names };
}

/**
 * The lowest reading once memory has settled: readings a second apart until five in a row lie
 * within 2 % of each other (or a minute has passed), since the engine collects garbage and
 * hands freed pages back some seconds after the work that made them.
 */
async function settledMemory(root) {
  const seen = [];
  const started = performance.now();
  for (;;) {
    seen.push(memory(root));
    const last = seen.slice(-5).map((m) => m.pss);
    if ((last.length === 5 && Math.max(...last) <= Math.min(...last) * 1.02) || performance.now() - started > 60000)
      return seen.slice(-5).reduce((a, b) => (b.pss < a.pss ? b : a));
    await new Promise((r) => setTimeout(r, 1000));
  }
}

/** The host process of the program started on `dataDir`. */
function hostPid(dataDir) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0").includes(dataDir)) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error(`no program on ${dataDir}`);
}

/** Every page inside the layout, by the router's own list. */
function layoutPages() {
  const routes = readFileSync(path.join(repo, "web/app/routing/routes.tsx"), "utf8");
  const list = routes.slice(routes.indexOf("LAYOUT_PAGES"), routes.indexOf("export function buildRoutes"));
  return [...list.matchAll(/\[\s*"([a-z-]+)",/g)].map((m) => m[1]);
}

// A page is at rest once nothing says it is loading and its text has not
// changed since the last look.
const AT_REST = `
  const busy = document.querySelector("[aria-busy=true], .animate-spin, [data-testid$=busy]") ||
    /^\\s*Loading\\.*\\s*$/m.test(document.body.innerText);
  const text = document.body.innerText;
  const same = window.__memoryBenchLast === text;
  window.__memoryBenchLast = text;
  return !busy && same;`;

async function visitEveryPage(app, team) {
  const query = `?tourId=${team.tourIds[0]}&id=${team.tourIds[0]}&tour=${team.tourIds[0]}` +
    `&artist=${encodeURIComponent(team.artists[0].name)}&artistName=${encodeURIComponent(team.artists[0].name)}`;
  const restless = [];
  for (const page of layoutPages()) {
    const hash = `#/${page}${query}`;
    await app.page("window.__memoryBenchLast = null; location.hash = args[0]; return null;", hash);
    const rested = await waitFor(async () => (await app.page(AT_REST, hash)).value, 30000);
    if (!rested) restless.push(page);
  }
  return restless;
}

async function programRun(driver, team) {
  const app = await startApp(driver);
  try {
    const host = hostPid(app.dirs.data);
    const atStart = await settledMemory(host);
    await assertProgramBackend(app);
    await signIn(app, team.email, team.password);
    // The program's own full sync, started by signing in, until every record is stored.
    const stored = () => {
      const db = app.sqlite("quelvarsuite.db");
      try {
        return SYNCED.reduce((n, t) => n + db.prepare(`SELECT count(*) AS n FROM ${t} WHERE _deleted = 0`).get().n, 0);
      } catch {
        return 0;
      } finally {
        db.close();
      }
    };
    const synced = await waitFor(() => stored() >= team.total, 600000);
    if (!synced) throw new Error(`the full sync stored ${stored()} of ${team.total} records`);
    const afterSync = await settledMemory(host);
    const restless1 = await visitEveryPage(app, team);
    const afterVisit1 = await settledMemory(host);
    const restless2 = await visitEveryPage(app, team);
    const afterVisit2 = await settledMemory(host);
    // What the page itself held: the same page loaded afresh drops its script's objects and its
    // document, and keeps what the host and the engine's other processes hold.
    await app.page("window.__memoryBenchLast = null; location.reload(); return null;");
    await waitFor(async () => (await app.page(AT_REST).catch(() => ({ value: false }))).value, 60000);
    const afterReload = await settledMemory(host);
    return { atStart, afterSync, afterVisit1, afterVisit2, afterReload, restless: [...new Set([...restless1, ...restless2])] };
  } finally {
    await app.stop();
  }
}

async function minimalRun(binary) {
  const proc = spawn(binary, [path.join(repo, "web/dist"), "/landing", SIGN_IN_PAGE], { stdio: ["ignore", "pipe", "inherit"] });
  try {
    let out = "";
    proc.stdout.on("data", (d) => (out += d));
    if (!(await waitFor(() => out.includes("ready"), 60000))) throw new Error("the minimal program never showed the sign-in page");
    return await settledMemory(proc.pid);
  } finally {
    proc.kill("SIGTERM");
    await new Promise((r) => proc.once("exit", r));
  }
}

const mb = (m) => `PSS ${m.pss.toFixed(0)} MB (RSS ${m.rss.toFixed(0)} MB) [${m.names.join(", ")}]`;
const binary = minimalProgram();
const team = await seedTeamAccount(createClient, BACKEND_URL, ANON_KEY);
const driver = await startDriver();
const samples = [];
try {
  for (let i = 0; i < runs; i++) {
    // Which goes first alternates, so neither always meets the busier moment.
    const floor = i % 2 === 0 ? await minimalRun(binary) : null;
    // A run whose sign-in or sync failed (a busy backend) is no sample.
    const program = await programRun(driver, team).catch((e) => {
      console.log(`run ${i + 1}: dropped (${String(e.message ?? e).slice(0, 200)}); ${machine()}`);
      return null;
    });
    if (!program) continue;
    const minimal = floor ?? (await minimalRun(binary));
    const growth = program.afterVisit2.pss / program.afterVisit1.pss - 1;
    samples.push({ program, minimal, growth });
    console.log(
      `run ${i + 1}: minimal program at the sign-in page ${mb(minimal)}\n` +
        `  program at the sign-in page ${mb(program.atStart)}\n  after the full sync ${mb(program.afterSync)}\n` +
        `  after visiting every page ${mb(program.afterVisit1)}\n` +
        `  after the second visit ${mb(program.afterVisit2)}: ${(growth * 100).toFixed(1)} %\n` +
        `  the last page loaded afresh ${mb(program.afterReload)}` +
        (program.restless.length ? `\n  pages not at rest within the limit: ${program.restless.join(", ")}` : "") +
        `\n  ${machine()}`,
    );
  }
  if (samples.length === 0) throw new Error("no valid run");
  const of = (f) => samples.map(f);
  const line = (label, xs) => `${label}: min ${Math.min(...xs).toFixed(0)} MB, median ${median(xs).toFixed(0)} MB`;
  console.log(line("minimal program, sign-in page (PSS)", of((s) => s.minimal.pss)));
  console.log(line("program, sign-in page (PSS)", of((s) => s.program.atStart.pss)));
  console.log(line("program, after the full sync (PSS)", of((s) => s.program.afterSync.pss)));
  console.log(line("program, after the second visit of every page (PSS)", of((s) => s.program.afterVisit2.pss)));
  const ratios = of((s) => s.program.afterVisit2.pss / s.minimal.pss);
  const growths = of((s) => s.growth * 100);
  console.log(`program after both visits / minimal program: min ${Math.min(...ratios).toFixed(2)}x, median ${median(ratios).toFixed(2)}x`);
  console.log(
    `second visit's growth: min ${Math.min(...growths).toFixed(1)} %, median ${median(growths).toFixed(1)} % ` +
      `(goal ≤ 10 %: ${median(growths) <= 10 ? "met" : "NOT met"}); ${samples.length} valid of ${runs} runs; ${machine()}`,
  );
} finally {
  await driver.stop();
}
