// The local store's SQLite adapter inside the real program: the database file in the data
// folder gets the whole schema, records survive a restart, soft deletes hide and a write
// revives, and opening again changes nothing.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { build } from "vite";
import { freshDirs, repo, startApp, startDriverBeside } from "./harness.mjs";

let driver;
let probeSource;

/** Bundles the page-side probe (the real adapter code) into one script to inject. */
async function bundleProbe() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-data-probe-"));
  await build({
    configFile: false,
    logLevel: "warn",
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      lib: {
        entry: path.join(repo, "web/data/testing/desktopProbe.ts"),
        formats: ["iife"],
        name: "DataStoreProbe",
      },
    },
  });
  const file = readdirSync(outDir).find((f) => f.endsWith(".js"));
  return readFileSync(path.join(outDir, file), "utf8");
}

before(async () => {
  [driver, probeSource] = await startDriverBeside(bundleProbe());
});
after(async () => {
  await driver?.stop();
});

/** Starts the program, injects the probe and opens the store; gives the app. */
async function openStore(dirs) {
  const app = await startApp(driver, { dirs });
  await app.session.executeScript(probeSource);
  const opened = await app.page("return await window.__dataStoreProbe.open();");
  assert.deepEqual(opened, { ok: true, value: true }, "the store opens");
  return app;
}

async function probe(app, body, ...args) {
  const r = await app.page(
    `const p = window.__dataStoreProbe; ${body}`,
    ...args,
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

/** Every file under `dir` whose path contains `fragment`. */
function filesUnder(dir, fragment) {
  const out = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (p.includes(fragment)) out.push(p);
    }
  };
  walk(dir);
  return out;
}

function catalogue(app) {
  const db = app.sqlite("quelvarsuite.db");
  try {
    return {
      entries: db
        .prepare(
          "SELECT type, name, sql FROM sqlite_master ORDER BY type, name",
        )
        .all(),
      version: db
        .prepare("SELECT value FROM _schema_version WHERE key = 'version'")
        .get()?.value,
    };
  } finally {
    db.close();
  }
}

describe("local store in the desktop program", () => {
  it("creates the schema in the data folder, keeps records across a restart and reopens without change", async () => {
    const dirs = freshDirs();
    let app = await openStore(dirs);
    let before;
    try {
      const expected = await probe(app, "return p.expected();");
      const { entries, version } = catalogue(app);
      const names = (type) =>
        entries.filter((e) => e.type === type).map((e) => e.name);
      assert.equal(version, expected.version);
      for (const table of expected.tables)
        assert.ok(names("table").includes(table), `table ${table}`);
      for (const index of [...expected.jsonIndexes, ...expected.plainIndexes]) {
        assert.ok(names("index").includes(index), `index ${index}`);
      }
      assert.equal(expected.jsonIndexes.length, 163);

      await probe(
        app,
        `
        await p.put("tours", { id: "t1", name: "Spring", artist_id: "A", _pendingSync: true });
        await p.put("tours", { id: "t2", name: "Summer", artist_id: "A" });
        await p.remove("tours", "t2");`,
      );
      assert.deepEqual(
        await probe(
          app,
          "return [await p.ids('tours'), await p.where('tours', 'artist_id', 'A'), await p.get('tours', 't2')];",
        ),
        [["t1"], ["t1"], null],
      );
      await probe(
        app,
        "await p.putImage('https://img.example/logo.png', 300);",
      );
      const uploadId = await probe(
        app,
        "return await p.queueUpload('rider.pdf', 'data:application/pdf;base64,aGVsbG8=');",
      );
      assert.equal(uploadId, 1);
      before = catalogue(app);
    } finally {
      await app.stop();
    }

    app = await openStore(dirs);
    try {
      assert.deepEqual(catalogue(app), before, "a second open changes nothing");
      const t1 = await probe(app, "return await p.get('tours', 't1');");
      assert.equal(t1.name, "Spring");
      assert.equal(t1._pendingSync, true);
      assert.deepEqual(
        await probe(app, "return await p.ids('tours');"),
        ["t1"],
        "the deleted row stays hidden",
      );
      await probe(
        app,
        "await p.put('tours', { id: 't2', name: 'Summer again', artist_id: 'A' });",
      );
      assert.deepEqual(
        await probe(app, "return await p.where('tours', 'artist_id', 'A');"),
        ["t1", "t2"],
      );
      // Bytes without a column live in files in the program's data folder and survive too.
      const bytes = await probe(
        app,
        "return await p.imageBytes('https://img.example/logo.png');",
      );
      assert.deepEqual(
        bytes,
        Array.from({ length: 300 }, (_, i) => i % 256),
      );
      const upload = await probe(app, "return await p.upload(1);");
      assert.equal(upload.base64Data, "data:application/pdf;base64,aGVsbG8=");
      assert.equal(filesUnder(dirs.root, "local-store/image-cache").length, 1);
      await probe(app, "await p.removeImage('https://img.example/logo.png');");
      assert.equal(
        await probe(
          app,
          "return await p.imageBytes('https://img.example/logo.png');",
        ),
        null,
      );
      assert.equal(
        filesUnder(dirs.root, "local-store/image-cache").length,
        0,
        "removed with its row",
      );
      const raw = app.sqlite("quelvarsuite.db");
      assert.deepEqual(
        raw.prepare("SELECT id, _deleted FROM tours ORDER BY id").all(),
        [
          { id: "t1", _deleted: 0 },
          { id: "t2", _deleted: 0 },
        ],
      );
      raw.close();
    } finally {
      await app.stop();
    }
  });

  // Such bodies arrive in many reads of the request's body stream: every byte must land once,
  // in order, and a failure inside SQLite must still come back as its own text.
  it("carries multi-megabyte byte calls whole and exact", async () => {
    const FILE_SIZE = 5 * 1024 * 1024 + 3; // not a whole number of reads
    const app = await openStore(freshDirs());
    try {
      const rows = 3000;
      // Row i: a key with text beyond ASCII, i, and 1 KiB of bytes made from i: ~3.2 MB packed.
      const makeRows = `(n, prefix, last) => Array.from({ length: n }, (_, i) => {
          const b = new Uint8Array(1024);
          for (let j = 0; j < b.length; j++) b[j] = (i * 31 + j * 7) % 256;
          return [prefix + i + " Zürich 🎸", i === n - 1 ? last : i, b];
        })`;
      const query = "INSERT INTO big_probe (k, n, b) VALUES (?, ?, ?)";
      const page = await probe(
        app,
        `const makeRows = ${makeRows};
        await p.execute("CREATE TABLE big_probe (k TEXT PRIMARY KEY, n INTEGER CHECK (n >= 0), b BLOB)");
        const written = await p.batch(args[0], makeRows(args[1], "k", args[1] - 1));
        // A batch as large whose last row breaks the CHECK rule: SQLite's own error, as text.
        const failed = await p.batch(args[0], makeRows(args[1], "x", -1)).then(() => "written", String);
        await bridge.invokeHost("HostFiles.mkdir", { path: args[2], options: { recursive: true } });
        const file = new Uint8Array(args[3]);
        for (let i = 0; i < file.length; i++) file[i] = (i * 13 + (i >>> 11)) % 256;
        await bridge.invokeHost("HostFiles.write_file", file, {
          headers: { path: encodeURIComponent(args[2] + "/big file.bin"), options: "{}" } });
        return { written: written.rowsAffected, failed };`,
        query,
        rows,
        path.join(app.dirs.data, "attachments"),
        FILE_SIZE,
      );
      assert.equal(page.written, rows);
      assert.match(page.failed, /CHECK constraint failed/);

      const expected = Array.from({ length: rows }, (_, i) => ({
        k: `k${i} Zürich 🎸`,
        n: i,
        b: Buffer.from(
          Array.from({ length: 1024 }, (_, j) => (i * 31 + j * 7) % 256),
        ),
      }));
      const stored = app.sqlite("quelvarsuite.db");
      try {
        assert.deepEqual(
          stored.prepare("SELECT k, n, b FROM big_probe ORDER BY rowid").all(),
          expected,
        );
      } finally {
        stored.close();
      }
      const file = readFileSync(
        path.join(app.dirs.data, "attachments", "big file.bin"),
      );
      const want = Buffer.alloc(FILE_SIZE);
      for (let i = 0; i < want.length; i++)
        want[i] = (i * 13 + (i >>> 11)) % 256;
      assert.ok(file.equals(want), `file of ${file.length} bytes differs`);
    } finally {
      await app.stop();
    }
  });

  it("writes a batch through the real host all or nothing, with every kind of value intact", async () => {
    const app = await openStore(freshDirs());
    try {
      await probe(
        app,
        "await p.execute('CREATE TABLE batch_probe (k TEXT PRIMARY KEY, n INTEGER CHECK (n >= 0), r REAL, b BLOB)');",
      );
      const query = "INSERT INTO batch_probe (k, n, r, b) VALUES (?, ?, ?, ?)";
      const rows = [
        [
          'Zürich 🎸 "quoted" \\ {"json":[1]}',
          9007199254740991,
          1.5,
          "bytes:0,1,255",
        ],
        ["", 0, -2.25e-7, null],
        ["nulls", null, null, "bytes:"],
      ];
      const written = await probe(
        app,
        "return await p.batch(args[0], args[1]);",
        query,
        rows,
      );
      assert.equal(written.rowsAffected, 3);
      const stored = app.sqlite("quelvarsuite.db");
      try {
        assert.deepEqual(
          stored
            .prepare(
              "SELECT k, n, r, typeof(b) AS t, hex(b) AS h FROM batch_probe ORDER BY rowid",
            )
            .all(),
          [
            {
              k: rows[0][0],
              n: 9007199254740991,
              r: 1.5,
              t: "blob",
              h: "0001FF",
            },
            { k: "", n: 0, r: -2.25e-7, t: "null", h: "" },
            { k: "nulls", n: null, r: null, t: "blob", h: "" },
          ],
        );
      } finally {
        stored.close();
      }

      // The third row breaks the CHECK rule: the two before it are undone with it, and the
      // caller sees SQLite's own error.
      const failed = await app.page(
        "try { await window.__dataStoreProbe.batch(args[0], args[1]); return 'written'; } catch (e) { return String(e); }",
        query,
        [
          ["a", 1, 0, null],
          ["b", 2, 0, null],
          ["c", -1, 0, null],
        ],
      );
      assert.equal(failed.ok, true, failed.error);
      assert.match(failed.value, /CHECK constraint failed/);
      assert.deepEqual(
        await probe(
          app,
          "return await p.select('SELECT count(*) AS c FROM batch_probe');",
        ),
        [{ c: 3 }],
      );
      // A duplicate key in the middle fails the same way and leaves the table as it was.
      const duplicate = await app.page(
        "try { await window.__dataStoreProbe.batch(args[0], args[1]); return 'written'; } catch (e) { return String(e); }",
        query,
        [
          ["d", 1, 0, null],
          ["nulls", 1, 0, null],
        ],
      );
      assert.match(duplicate.value, /UNIQUE constraint failed: batch_probe\.k/);
      assert.deepEqual(
        await probe(
          app,
          "return await p.select('SELECT k FROM batch_probe ORDER BY rowid');",
        ),
        [{ k: rows[0][0] }, { k: "" }, { k: "nulls" }],
      );
    } finally {
      await app.stop();
    }
  });

  // A long batch goes as several calls the host writes in one transaction. A call sent while
  // it is written must see all of it or none, and a part that fails, or cannot be made,
  // leaves none of the batch behind.
  it("writes a batch sent in parts whole or not at all, and nothing sees it half written", async () => {
    const app = await openStore(freshDirs());
    try {
      await probe(
        app,
        "await p.execute('CREATE TABLE parts_probe (k TEXT PRIMARY KEY, n INTEGER CHECK (n >= 0))');",
      );
      const query = "INSERT INTO parts_probe (k, n) VALUES (?, ?)";
      const cases = [
        { name: "every part", bad: null, unmade: -1, written: true },
        { name: "the second part fails", bad: 1, unmade: -1, written: false },
        {
          name: "the third part cannot be made",
          bad: null,
          unmade: 2,
          written: false,
        },
      ];
      let stored = 0;
      for (const [c, { name, bad, unmade, written }] of cases.entries()) {
        // Four parts of 400 rows; in the `bad` part, row 200 breaks the CHECK rule.
        const parts = Array.from({ length: 4 }, (_, part) =>
          Array.from({ length: 400 }, (_, i) => [
            `${c}-${part}-${i} Zürich`,
            part === bad && i === 200 ? -1 : i,
          ]),
        );
        const r = await probe(
          app,
          `const count = async () => (await p.select("SELECT count(*) AS c FROM parts_probe"))[0].c;
          const writing = p.batchInParts(args[0], args[1], args[2]).then((w) => w.rowsAffected, String);
          // Sent once the first parts are on their way.
          const during = await count();
          return { during, outcome: await writing, after: await count() };`,
          query,
          parts,
          unmade,
        );
        if (written) {
          assert.equal(r.outcome, 1600, name);
          stored += 1600;
        } else {
          assert.match(
            String(r.outcome),
            bad === null
              ? /part 2 could not be made/
              : /CHECK constraint failed/,
            name,
          );
        }
        assert.equal(r.after, stored, name);
        assert.ok(
          r.during === stored || r.during === stored - (written ? 1600 : 0),
          `${name}: a read during the batch saw ${r.during} rows`,
        );
      }
      const raw = app.sqlite("quelvarsuite.db");
      try {
        assert.deepEqual(
          raw
            .prepare("SELECT count(*) AS c, min(k) AS first FROM parts_probe")
            .get(),
          { c: 1600, first: "0-0-0 Zürich" },
        );
      } finally {
        raw.close();
      }

      // The store's bulkPut of a long list takes that path: every record lands.
      const records = Array.from({ length: 2500 }, (_, i) => ({
        id: `e${i}`,
        tour_id: "t1",
        amount: i,
        description: `Expense ${i} Zürich`,
        updated_at: "2026-01-01T00:00:00.000Z",
      }));
      await probe(app, "await p.bulkPut('expenses', args[0]);", records);
      const file = app.sqlite("quelvarsuite.db");
      try {
        assert.equal(
          file
            .prepare("SELECT count(*) AS c FROM expenses WHERE _deleted = 0")
            .get().c,
          2500,
        );
        assert.equal(
          JSON.parse(
            file.prepare("SELECT data FROM expenses WHERE id = 'e2499'").get()
              .data,
          ).description,
          "Expense 2499 Zürich",
        );
      } finally {
        file.close();
      }
    } finally {
      await app.stop();
    }
  });

  // A store made before the expenses' two-field index: the next start adds it, keeps every
  // row, and a tour's newest rows are read by it; a row without a date leaves the read to
  // the caller.
  it("upgrades a version 19 file with the ordered index of expenses and reads a tour's newest by it", async () => {
    const dirs = freshDirs();
    let app = await openStore(dirs);
    try {
      await probe(
        app,
        `for (let i = 0; i < 12; i++)
           await p.put("expenses", { id: "e" + String(i).padStart(2, "0"), tour_id: i < 10 ? "T" : "U",
             expense_date: "2031-04-0" + (1 + (i % 5)) });
         await p.execute("DROP INDEX idx_expenses_tour_id_expense_date");
         await p.execute("UPDATE _schema_version SET value = 19 WHERE key = 'version'");`,
      );
    } finally {
      await app.stop();
    }
    app = await openStore(dirs);
    try {
      const { entries, version } = catalogue(app);
      assert.equal(version, 20);
      assert.match(
        entries.find((e) => e.name === "idx_expenses_tour_id_expense_date")
          ?.sql ?? "",
        /WHERE _deleted = 0$/,
      );
      assert.equal(await probe(app, "return await p.count('expenses');"), 12);
      const newest = (limit) =>
        probe(
          app,
          "return await p.firstInOrder('expenses', { tour_id: 'T' }, 'expense_date', true, args[0]);",
          limit,
        );
      // Two rows a day: the third place is on the 4th, whose tie comes too.
      assert.deepEqual(await newest(3), ["e03", "e04", "e08", "e09"]);
      assert.deepEqual((await newest(50)).length, 10);
      await probe(
        app,
        "await p.put('expenses', { id: 'e99', tour_id: 'T', expense_date: null });",
      );
      assert.equal(await newest(3), null);
    } finally {
      await app.stop();
    }
  });
});
