// Riders in Chromium against the real local backend: an artist's owner creates a rider, builds a
// stage plot by placing, moving, resizing, rotating, flipping and marquee-selecting icons (with an
// undo), saves it, proposes channels from the plot, saves the pack as a template and applies it to
// another artist's pack, and exports the rider PDF, which is read back with poppler: page count,
// the landscape plot page, "Page n of N", and the plot page's pixels at the icons' places.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);

/** Reads a binary PPM (P6) as { width, height, px(x, y) -> [r, g, b] }. */
function readPpm(file) {
  const buf = fs.readFileSync(file);
  const head = buf.toString("latin1", 0, 64).split(/\s+/);
  const [, w, h] = head;
  const headerLength = buf.indexOf("255", 0, "latin1") + 4;
  const width = Number(w);
  const height = Number(h);
  return {
    width,
    height,
    px: (x, y) => {
      const o = headerLength + (Math.round(y) * width + Math.round(x)) * 3;
      return [buf[o], buf[o + 1], buf[o + 2]];
    },
  };
}

describe("riders in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `rider-owner-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const viewer = {
    email: `rider-viewer-${stamp}@example.test`,
    password: "viewer-Pass1",
  };
  const artistName = `Rider Band ${stamp}`;
  const otherName = `Other Band ${stamp}`;
  let site, dist, browser, page, artistId, otherId, packId, tmp;

  const canvasBox = async () =>
    page.getByTestId("stage-plot-canvas").boundingBox();
  /** Screen point of a drawing point. */
  const at = async (x, y) => {
    const b = await canvasBox();
    return [b.x + (x * b.width) / 800, b.y + (y * b.height) / 500];
  };
  const drag = async (from, to, { steps = 8 } = {}) => {
    await page.mouse.move(...(await at(...from)));
    await page.mouse.down();
    await page.mouse.move(...(await at(...to)), { steps });
    await page.mouse.up();
  };
  const pick = async (category, item) => {
    const palette = page.getByTestId("icon-palette");
    await palette
      .getByRole("button", { name: new RegExp(`^${category}`) })
      .click();
    await palette.getByRole("button", { name: item, exact: true }).click();
    await palette
      .getByRole("button", { name: new RegExp(`^${category}`) })
      .click();
  };
  // Queued writes reach the backend when the sync queue drains; focus drains it at once.
  const focus = () =>
    page.evaluate(() => window.dispatchEvent(new Event("focus")));
  const synced = (table, query, done, what) =>
    eventually(() => rows(table, query), done, what, {
      timeoutMs: 20_000,
      intervalMs: 300,
      nudge: focus,
    });
  const selectedCount = async () =>
    Number(
      await page.getByTestId("stage-plot-canvas").getAttribute("data-selected"),
    );

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), "qvs-riders-"));
    dist = await buildApp("riders-app");
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    const v = await signUp(viewer.email, viewer.password);
    viewer.id = v.id;
    viewer.token = v.token;
    const key = serviceKey();
    const artists = await backend("/rest/v1/artists", {
      method: "POST",
      key,
      prefer: "return=representation",
      body: [
        { name: artistName, owner_email: owner.email },
        { name: otherName, owner_email: owner.email },
      ],
    });
    assert.equal(artists.status, 201, JSON.stringify(artists.json));
    artistId = artists.json.find((a) => a.name === artistName).id;
    otherId = artists.json.find((a) => a.name === otherName).id;
    const members = await backend("/rest/v1/artist_members", {
      method: "POST",
      key,
      body: { artist_id: artistId, user_id: viewer.id, role: "viewer" },
    });
    assert.equal(members.status, 201, JSON.stringify(members.json));
    browser = await launch();
    page = await browser.newPage();
    await page.setViewportSize({ width: 1400, height: 1000 });
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    for (const id of [artistId, otherId].filter(Boolean)) {
      await backend(`/rest/v1/rider_packs?artist_id=eq.${id}`, {
        method: "DELETE",
        key: serviceKey(),
      });
      await backend(`/rest/v1/artists?id=eq.${id}`, {
        method: "DELETE",
        key: serviceKey(),
      });
    }
    await backend(`/rest/v1/rider_templates?created_by=eq.${owner.id}`, {
      method: "DELETE",
      key: serviceKey(),
    });
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });

  it("serves the icon catalogue: 13 categories, 60 items, each image at its size", async () => {
    const m = await (
      await fetch(`${site.url}/stageplot-icons/v2/manifest.json`)
    ).json();
    assert.equal(m.version, "2.2");
    assert.equal(m.categories.length, 13);
    const items = m.categories.flatMap((c) => c.items);
    assert.equal(items.length, 60);
    const ampeg = items.find((i) => i.id === "ampeg-8x10");
    assert.deepEqual(
      [ampeg.label, ampeg.file, ampeg.width, ampeg.height],
      ["Ampeg 8x10", "v2/ampeg-8x10.png", 120, 256],
    );
    for (const i of items) {
      const png = Buffer.from(
        await (
          await fetch(`${site.url}/stageplot-icons/${i.file}`)
        ).arrayBuffer(),
      );
      assert.deepEqual(
        [png.readUInt32BE(16), png.readUInt32BE(20)],
        [i.width, i.height],
        i.id,
      );
    }
  });

  it('offers "Create Rider" to rider editors only', async () => {
    // The artist has no pack yet; its viewer member sees that, without the editor's button.
    const other = await launch();
    try {
      const viewerPage = await other.newPage();
      await signIn(viewerPage, site, viewer.email, viewer.password, WAIT);
      await viewerPage.goto(
        `${site.url}/rider-detail?artist_id=${artistId}&artistName=${encodeURIComponent(artistName)}`,
      );
      await viewerPage.getByText("No Rider Created Yet").waitFor(WAIT);
      await viewerPage
        .getByText(`Create a technical rider for ${artistName}`)
        .waitFor(WAIT);
      assert.equal(
        await viewerPage.getByRole("button", { name: "Create Rider" }).count(),
        0,
      );
    } finally {
      await other.close();
    }
  });

  it("lists the owner's artists and creates a rider", async () => {
    await page.goto(`${site.url}/riders`);
    await page
      .getByText("Select an artist to manage their technical rider")
      .waitFor(WAIT);
    await page.getByText(artistName).click();
    await page
      .getByRole("heading", { name: `${artistName} - Rider` })
      .waitFor(WAIT);
    await page.getByRole("button", { name: "Create Rider" }).click();
    const packs = await synced(
      "rider_packs",
      `artist_id=eq.${artistId}`,
      (r) => r.length === 1,
      "the new pack",
    );
    packId = packs[0].id;
    assert.equal(packs[0].title, `${artistName} Technical Rider`);
    assert.equal(packs[0].is_artist_default, true);
    await page.getByRole("tab", { name: "Overview" }).waitFor(WAIT);
  });

  it("places, moves, resizes, rotates, flips and marquee-selects icons, undoes a move and saves", async () => {
    await page.getByRole("tab", { name: "Stage Plot" }).click();
    await page.getByTestId("stage-plot-canvas").waitFor(WAIT);
    await page.getByRole("button", { name: "Snap", exact: true }).click();
    // Each placed icon lands 80 x 80 in the middle (360, 210) and is moved away by a snapped drag.
    await pick("Drums", "Drumkit 1");
    await drag([400, 250], [160, 170]);
    await pick("Keys", "Keyboard 1");
    await drag([400, 250], [600, 170]);
    await pick("Monitoring", "Single Monitor");
    // Resize from the corner handle (440, 290) to twice the distance from the centre.
    await drag([440, 290], [480, 330], { steps: 4 });
    // Rotate from the top handle (400, 170 - 28) to straight right of the centre, Shift snapping.
    await page.keyboard.down("Shift");
    await drag([400, 142], [600, 250]);
    await page.keyboard.up("Shift");
    await page.getByRole("button", { name: "Flip horizontally" }).click();
    // A box over empty space selects the kit and the keyboard only; they move together.
    await drag([20, 20], [700, 160]);
    assert.equal(await selectedCount(), 2);
    await page
      .getByText(
        "2 items selected — drag to move them together, or use the toolbar.",
      )
      .waitFor(WAIT);
    await drag([160, 170], [160, 210]);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByRole("button", { name: "Save Stage Plot" }).click();
    const plots = await synced(
      "rider_stage_plots",
      `rider_pack_id=eq.${packId}`,
      (r) => r.length === 1 && r[0].canvas_json?.objects?.length === 3,
      "the saved plot",
    );
    const [kit, keys, monitor] = plots[0].canvas_json.objects;
    assert.deepEqual(
      [kit.iconId, kit.x, kit.y, kit.width, kit.height],
      ["drumkit-1", 120, 130, 80, 80],
    );
    assert.deepEqual([keys.iconId, keys.x, keys.y], ["keyboard-1", 560, 130]);
    assert.equal(monitor.iconId, "single-monitor");
    assert.ok(
      Math.abs(monitor.width - 160) < 6 && Math.abs(monitor.height - 160) < 6,
      `${monitor.width}`,
    );
    assert.ok(
      Math.abs(monitor.x + monitor.width / 2 - 400) < 1,
      "resize keeps the centre",
    );
    assert.equal(monitor.rotation, 90);
    assert.equal(monitor.flipped, true);
    assert.equal(kit.iconUrl, "/stageplot-icons/v2/drumkit-1.png");
  });

  it("keeps the unsaved plot and says so when a save fails, then saves it", async () => {
    // The keyboard moves right by 40; then the local store refuses writes while offline.
    await drag([700, 450], [700, 450], { steps: 1 });
    assert.equal(
      await selectedCount(),
      0,
      "a click on empty space clears the selection",
    );
    await drag([600, 170], [640, 170]);
    await browser.context.setOffline(true);
    await page.evaluate(() => {
      const refuse = () => {
        throw new DOMException("disk full", "QuotaExceededError");
      };
      window.__qvsSaved = [
        IDBObjectStore.prototype.put,
        IDBObjectStore.prototype.add,
      ];
      IDBObjectStore.prototype.put = refuse;
      IDBObjectStore.prototype.add = refuse;
    });
    await page.getByRole("button", { name: "Save Stage Plot" }).click();
    await page
      .getByRole("alert")
      .filter({ hasText: "Your unsaved stage plot is kept in the editor" })
      .waitFor(WAIT);
    await page.evaluate(() => {
      [IDBObjectStore.prototype.put, IDBObjectStore.prototype.add] =
        window.__qvsSaved;
    });
    await browser.context.setOffline(false);
    await page.getByRole("button", { name: "Save Stage Plot" }).click();
    await synced(
      "rider_stage_plots",
      `rider_pack_id=eq.${packId}`,
      (r) => r[0]?.canvas_json?.objects?.[1]?.x === 600,
      "the plot saved after the failure",
    );
  });

  it("proposes channels from the plot and adds them linked to their icons", async () => {
    await page.getByRole("tab", { name: "Channel List" }).click();
    await page.getByText("No channels added yet").waitFor(WAIT);
    await page.getByRole("button", { name: "Sync from plot" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Sync channels from stage plot").waitFor(WAIT);
    await dialog.getByText("2 icons · 12 channels").waitFor(WAIT);
    assert.equal(await dialog.getByTestId("sync-row").count(), 2);
    await dialog.getByRole("button", { name: "Add 12" }).click();
    const channels = await synced(
      "rider_channels",
      `rider_pack_id=eq.${packId}&order=channel_number`,
      (r) => r.length === 12,
      "the synced channels",
    );
    assert.deepEqual(
      channels.map((c) => c.channel_number),
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
    );
    assert.deepEqual(
      [channels[0].source_name, channels[11].source_name],
      ["Kick In", "Keys R"],
    );
    const plot = (
      await rows("rider_stage_plots", `rider_pack_id=eq.${packId}`)
    )[0];
    const [kit, keys] = plot.canvas_json.objects;
    assert.equal(
      channels.filter((c) => c.linked_plot_object_id === kit.id).length,
      10,
    );
    assert.equal(
      channels.filter((c) => c.linked_plot_object_id === keys.id).length,
      2,
    );
    await page.getByTestId("channel-row").nth(11).waitFor(WAIT);
    // Nothing is proposed twice.
    await page.getByRole("button", { name: "Sync from plot" }).click();
    await dialog
      .getByText(
        "Every icon on the plot either already has linked channels, or doesn't produce audio.",
      )
      .waitFor(WAIT);
    await dialog.getByRole("button", { name: "Cancel" }).click();
  });

  it("keeps rider writes to rider editors at the backend", async () => {
    const r = await backend(
      `/rest/v1/rider_channels?rider_pack_id=eq.${packId}`,
      {
        method: "PATCH",
        token: viewer.token,
        prefer: "return=representation",
        body: { source_name: "hijacked" },
      },
    );
    assert.deepEqual(r.json, []);
    assert.equal(
      (
        await rows(
          "rider_channels",
          `rider_pack_id=eq.${packId}&source_name=eq.hijacked`,
        )
      ).length,
      0,
    );
  });

  it("saves the pack as a template and applies it to another artist's pack", async () => {
    await page.getByRole("button", { name: "Templates" }).click();
    await page
      .getByRole("menuitem", { name: "Save current as template…" })
      .click();
    await page.getByLabel("Name").fill("Five piece");
    await page.getByRole("button", { name: "Save template" }).click();
    await page.getByText('Template "Five piece" saved').waitFor(WAIT);
    const tpl = await synced(
      "rider_templates",
      `created_by=eq.${owner.id}`,
      (r) => r.length === 1,
      "the template",
    );
    assert.equal(tpl[0].template_data.channels.length, 12);

    await page.goto(
      `${site.url}/rider-detail?artist_id=${otherId}&artistName=${encodeURIComponent(otherName)}`,
    );
    await page.getByRole("button", { name: "Create Rider" }).click();
    const other = await synced(
      "rider_packs",
      `artist_id=eq.${otherId}`,
      (r) => r.length === 1,
      "pack",
    );
    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: /Five piece/ }).click();
    await page.getByRole("button", { name: "Apply template" }).click();
    await page.getByText('Applied template "Five piece"').waitFor(WAIT);
    const applied = await synced(
      "rider_channels",
      `rider_pack_id=eq.${other[0].id}&order=channel_number`,
      (r) => r.length === 12,
      "the applied channels",
    );
    assert.equal(applied[0].source_name, "Kick In");
    assert.equal(
      (await rows("rider_stage_plots", `rider_pack_id=eq.${other[0].id}`))
        .length,
      0,
    );
  });

  it("exports the rider PDF with a landscape plot page whose icons sit at their places", async () => {
    await page.goto(
      `${site.url}/rider-detail?artist_id=${artistId}&artistName=${encodeURIComponent(artistName)}`,
    );
    await page.getByRole("button", { name: "Export PDF" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Preview & export").waitFor(WAIT);
    const download = dialog.getByRole("button", { name: "Download" });
    await page.waitForFunction(
      () => {
        const b = [...document.querySelectorAll("button")].find(
          (x) => x.textContent === "Download",
        );
        return b && !b.disabled;
      },
      null,
      WAIT,
    );
    const [file] = await Promise.all([
      page.waitForEvent("download"),
      download.click(),
    ]);
    assert.equal(file.suggestedFilename(), `${artistName}_Rider.pdf`);
    const pdf = path.join(tmp, "rider.pdf");
    await file.saveAs(pdf);

    const info = execFileSync("pdfinfo", ["-f", "1", "-l", "99", pdf], {
      encoding: "utf8",
    });
    const pages = Number(info.match(/^Pages:\s+(\d+)/m)[1]);
    // Cover, stage plot (landscape), channel list.
    assert.equal(pages, 3);
    const sizes = [
      ...info.matchAll(/^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+)/gm),
    ].map((m) => [Number(m[2]), Number(m[3])]);
    assert.ok(sizes[1][0] > sizes[1][1], "the plot page is landscape");
    assert.ok(
      sizes[0][0] < sizes[0][1] && sizes[2][0] < sizes[2][1],
      "the others are portrait",
    );
    const text = (n) =>
      execFileSync(
        "pdftotext",
        ["-f", `${n}`, "-l", `${n}`, "-layout", pdf, "-"],
        { encoding: "utf8" },
      );
    assert.match(text(1), /PRODUCTION RIDER \d{4}/);
    assert.match(text(1), /Page 1 of 3/);
    assert.match(text(2), /STAGE PLOT/);
    assert.match(text(3), /CHANNEL LIST[\s\S]*Kick In[\s\S]*Page 3 of 3/);

    // The plot page at 72 dpi: 1 mm = 72 / 25.4 px. The plot image spans 257 mm from x = 20 mm,
    // y = 30 mm, so drawing unit u lies at (20 + u * 257 / 800) mm.
    execFileSync("pdftoppm", [
      "-f",
      "2",
      "-l",
      "2",
      "-r",
      "72",
      pdf,
      path.join(tmp, "plot"),
    ]);
    const ppm = fs
      .readdirSync(tmp)
      .find((f) => f.startsWith("plot") && f.endsWith(".ppm"));
    const img = readPpm(path.join(tmp, ppm));
    const mm = 72 / 25.4;
    const toPx = (u, v) => [
      (20 + (u * 257) / 800) * mm,
      (30 + (v * 257) / 800) * mm,
    ];
    /** Share of clearly coloured or dark pixels in a drawing-unit box (grid lines are light grey). */
    const inked = (x0, y0, x1, y1) => {
      let ink = 0;
      let all = 0;
      for (let u = x0; u <= x1; u += 2)
        for (let v = y0; v <= y1; v += 2) {
          const [r, g, b] = img.px(...toPx(u, v));
          all++;
          if (Math.min(r, g, b) < 200) ink++;
        }
      return ink / all;
    };
    const boxes = {
      kit: [125, 135, 195, 205],
      keyboard: [605, 135, 675, 205],
      monitor: [340, 190, 460, 310],
    };
    for (const [name, b] of Object.entries(boxes))
      assert.ok(inked(...b) > 0.15, `${name} drawn at its place`);
    for (const empty of [
      [20, 300, 100, 380],
      [650, 300, 760, 380],
      [240, 40, 320, 100],
    ])
      assert.ok(inked(...empty) < 0.02, `nothing drawn at ${empty}`);
  });
  it("asks before removing an icon's linked channels, naming them in channel order", async () => {
    await page.getByRole("tab", { name: "Stage Plot" }).click();
    await page.getByTestId("stage-plot-canvas").waitFor(WAIT);
    // The drum kit (centre 160, 170) carries channels 1-10.
    await drag([160, 170], [160, 170], { steps: 1 });
    assert.equal(await selectedCount(), 1);
    await page.keyboard.press("Delete");
    await page.getByRole("button", { name: "Save Stage Plot" }).click();
    const question = page.getByRole("alertdialog");
    await question.getByText("Remove linked channels?").waitFor(WAIT);
    await question
      .getByText(
        "You removed 1 icon that has 10 linked channels (Kick In, Kick Out, Snare Top…). Also remove the linked channels?",
      )
      .waitFor(WAIT);
    await question.getByRole("button", { name: "Remove channels" }).click();
    const left = await synced(
      "rider_channels",
      `rider_pack_id=eq.${packId}&order=channel_number`,
      (r) => r.length === 2,
      "the keyboard's channels only",
    );
    assert.deepEqual(
      left.map((c) => c.source_name),
      ["Keys L", "Keys R"],
    );
    await synced(
      "rider_stage_plots",
      `rider_pack_id=eq.${packId}`,
      (r) => r[0]?.canvas_json?.objects?.length === 2,
      "the plot without the kit",
    );
  });
});
