#!/usr/bin/env node
// Draws the stage-plot icon catalogue: every item below is a small vector drawing (SVG built
// here), rasterised to a transparent PNG of the item's pixel size in headless Chromium, and the
// catalogue's manifest is written beside the images. The output lives in
// web/public/stageplot-icons/v2/ and is committed, so a build never needs a browser.
//
//   node scripts/stageplot-icons.mjs [--check]
//
// --check draws nothing: it verifies that the committed manifest and images match the table.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "web", "package.json"));
const OUT = path.join(root, "web", "public", "stageplot-icons", "v2");
const CHROMIUM = process.env.CHROMIUM_BIN || "/usr/bin/chromium";

const INK = "#1F2933";
const FILL = "#CBD5E1";
const DARK = "#475569";
const WOOD = "#B45309";
const SKIN = "#F8FAFC";

// ─── Drawing primitives (all coordinates in the image's own pixels) ──────────────────────────
const rect = (x, y, w, h, fill = FILL, r = 6, sw = 6) =>
  `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${r}" fill="${fill}" stroke="${INK}" stroke-width="${sw}"/>`;
const circle = (cx, cy, r, fill = FILL, sw = 6) =>
  `<circle cx="${cx}" cy="${cy}" r="${r}" fill="${fill}" stroke="${INK}" stroke-width="${sw}"/>`;
const line = (x1, y1, x2, y2, sw = 6, color = INK) =>
  `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="${color}" stroke-width="${sw}" stroke-linecap="round"/>`;
const poly = (pts, fill = FILL, sw = 6) =>
  `<polygon points="${pts.map((p) => p.join(",")).join(" ")}" fill="${fill}" stroke="${INK}" stroke-width="${sw}" stroke-linejoin="round"/>`;
const text = (x, y, s, size = 22, color = INK) =>
  `<text x="${x}" y="${y}" font-family="DejaVu Sans, Arial, sans-serif" font-weight="bold" font-size="${size}" fill="${color}" text-anchor="middle">${s}</text>`;

/** A cabinet with a grid of speakers. */
function cabinet(w, h, cols, rows, label) {
  const pad = 14;
  const cw = (w - 2 * pad) / cols;
  const ch = (h - 2 * pad - (label ? 26 : 0)) / rows;
  const r = Math.min(cw, ch) / 2 - 6;
  let s = rect(4, 4, w - 8, h - 8, DARK, 10);
  for (let i = 0; i < cols; i++)
    for (let j = 0; j < rows; j++)
      s +=
        circle(pad + cw * (i + 0.5), pad + ch * (j + 0.5), r, "#94A3B8", 4) +
        circle(pad + cw * (i + 0.5), pad + ch * (j + 0.5), r * 0.3, INK, 0);
  if (label) s += text(w / 2, h - 16, label, 20, SKIN);
  return s;
}

/** An amplifier head: a box with knobs. */
function head(w, h, knobs = 5) {
  let s = rect(6, 6, w - 12, h - 12, DARK, 10);
  for (let i = 0; i < knobs; i++)
    s += circle(30 + ((w - 60) * i) / (knobs - 1), h / 2, 9, SKIN, 3);
  return s;
}

/** A stack: head on top of one or two cabinets. */
function stack(w, h, cabinets) {
  const headH = Math.round(h * 0.16);
  let s = `<g>${head(w, headH, 3)}</g>`;
  const each = (h - headH) / cabinets;
  for (let i = 0; i < cabinets; i++)
    s += `<g transform="translate(0 ${headH + i * each})">${cabinet(w, each, 2, 2)}</g>`;
  return s;
}

/** A drum seen from above. */
const drum = (cx, cy, r) =>
  circle(cx, cy, r, SKIN, 6) + circle(cx, cy, r * 0.25, FILL, 3);

function drumkit(variant) {
  let s = circle(128, 150, 62, SKIN) + circle(128, 150, 30, FILL, 4); // kick
  s += drum(70, 96, 30) + drum(128, 70, 28) + drum(190, 100, 34);
  if (variant === 2) s += drum(205, 180, 36);
  s += circle(40, 160, 28, "#FDE68A", 4) + circle(220, 52, 30, "#FDE68A", 4); // cymbals
  s += circle(36, 60, 26, "#FDE68A", 4);
  s += circle(128, 225, 18, DARK, 4); // throne
  return s;
}

/** A guitar-like instrument, standing upright in a tall narrow image. */
function guitar(w, h, { body = SKIN, scale = 1, double = false } = {}) {
  const cx = w / 2;
  const by = h * 0.68;
  const r1 = (w / 2 - 8) * scale;
  let s = line(cx, 18, cx, by, 12, WOOD);
  s += rect(cx - 11, 6, 22, 30, DARK, 4, 4);
  s += `<ellipse cx="${cx}" cy="${by}" rx="${r1}" ry="${h * 0.2}" fill="${body}" stroke="${INK}" stroke-width="6"/>`;
  s += `<ellipse cx="${cx}" cy="${by - h * 0.14}" rx="${r1 * 0.75}" ry="${h * 0.1}" fill="${body}" stroke="${INK}" stroke-width="6"/>`;
  if (double) s += line(cx, by + h * 0.2, cx, h - 4, 6);
  s += circle(cx, by - h * 0.05, r1 * 0.3, INK, 0);
  return s;
}

/** A keyboard seen from above: a frame and white keys with black ones. */
function keyboard(w, h, { frame = DARK, rows = 1 } = {}) {
  let s = rect(6, h / 2 - 44 * rows, w - 12, 88 * rows, frame, 8);
  for (let r = 0; r < rows; r++) {
    const top = h / 2 - 44 * rows + 88 * r + 30;
    const n = 14;
    const kw = (w - 40) / n;
    for (let i = 0; i < n; i++)
      s += `<rect x="${20 + i * kw}" y="${top}" width="${kw}" height="50" fill="${SKIN}" stroke="${INK}" stroke-width="2"/>`;
    for (let i = 0; i < n - 1; i++)
      if (i % 7 !== 2 && i % 7 !== 6)
        s += `<rect x="${20 + (i + 0.65) * kw}" y="${top}" width="${kw * 0.7}" height="30" fill="${INK}"/>`;
  }
  return s;
}

function stand(tiers) {
  let s = line(40, 60, 216, 196, 10) + line(216, 60, 40, 196, 10);
  s += line(20, 128 - 10 * (tiers - 1), 236, 128 - 10 * (tiers - 1), 10);
  if (tiers > 1) s += line(30, 150, 226, 150, 10);
  return s;
}

function micStand(boom) {
  let s = circle(128, 200, 40, "none", 6) + circle(128, 200, 8, INK, 0);
  s += line(128, 200, 128, 90, 8);
  if (boom) s += line(128, 90, 200, 40, 8) + circle(205, 36, 16, DARK, 5);
  else s += circle(128, 70, 18, DARK, 5);
  return s;
}

function diBox(stereo) {
  let s = rect(40, 70, 176, 116, "#2563EB", 10);
  s += text(128, 120, stereo ? "DI x2" : "DI", 34, SKIN);
  const jacks = stereo ? [84, 172] : [128];
  for (const x of jacks) s += circle(x, 158, 12, SKIN, 4);
  return s;
}

function wedge(count) {
  let s = "";
  const w = count === 2 ? 100 : 180;
  for (let i = 0; i < count; i++) {
    const x = count === 2 ? 20 + i * 116 : 38;
    s += poly([
      [x, 90],
      [x + w, 90],
      [x + w - 20, 180],
      [x + 20, 180],
    ]);
    s += circle(x + w / 2, 135, 28, DARK, 4);
  }
  return s;
}

function iem(wireless) {
  let s = rect(80, 40, 96, 140, DARK, 14);
  s += rect(96, 60, 64, 40, "#94A3B8", 4, 3);
  s += `<path d="M 100 180 C 80 230 176 230 156 180" fill="none" stroke="${INK}" stroke-width="6"/>`;
  if (wireless) s += line(160, 40, 180, 8, 6);
  else s += line(128, 180, 128, 250, 6);
  return s;
}

function powerStrip(n, volts) {
  const w = 240;
  const h = 84 + (n > 4 ? 40 : 0);
  const y = 128 - h / 2;
  let s = rect(8, y, w, h, volts === 110 ? "#FDE68A" : "#FCA5A5", 10);
  const perRow = Math.min(n, 4);
  const rows = Math.ceil(n / 4);
  for (let r = 0; r < rows; r++)
    for (let i = 0; i < perRow; i++)
      s += circle(40 + i * 52, y + 30 + r * 40, 14, SKIN, 4);
  s += text(128, y + h + 32, `${volts}V`, 30);
  return s;
}

function riser(w, h, carpeted) {
  let s = rect(6, 6, w - 12, h - 12, carpeted ? "#9CA3AF" : "#E5E7EB", 4);
  if (carpeted)
    for (let x = 20; x < w - 12; x += 20)
      s += line(x, 14, x - 10, h - 14, 2, "#6B7280");
  else for (let x = 60; x < w - 12; x += 60) s += line(x, 8, x, h - 8, 3);
  return s;
}

const svgOf = (w, h, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`;

// ─── The catalogue: category id, label, items [id, label, drawing, width, height] ─────────────
const S = 256;
const CATALOGUE = [
  [
    "amps",
    "Amps",
    [
      ["aguilar-4x10", "Aguilar 4x10", () => cabinet(S, S, 2, 2, "4x10")],
      [
        "ampeg-8x10",
        "Ampeg 8x10",
        (w, h) => cabinet(w, h, 2, 4, "8x10"),
        120,
        256,
      ],
      ["bass-1x15", "Bass 1x15", () => cabinet(S, S, 1, 1, "1x15")],
      ["bass-4x10", "Bass 4x10", () => cabinet(S, S, 2, 2, "BASS")],
      ["bass-head", "Bass Head", (w, h) => head(w, h, 6), 256, 128],
      [
        "guitar-combo",
        "Guitar Combo",
        () =>
          `<g>${head(S, 70, 5)}</g><g transform="translate(0 66)">${cabinet(S, 190, 2, 1)}</g>`,
      ],
      [
        "guitar-full-stack",
        "Guitar Full Stack",
        (w, h) => stack(w, h, 2),
        105,
        256,
      ],
      ["guitar-half-stack", "Guitar Half Stack", () => stack(S, S, 1)],
    ],
  ],
  [
    "drums",
    "Drums",
    [
      ["drumkit-1", "Drumkit 1", () => drumkit(1)],
      ["drumkit-2", "Drumkit 2", () => drumkit(2)],
      ["floor-tom-1", "Floor Tom 1", () => drum(128, 128, 90)],
      [
        "floor-tom-2",
        "Floor Tom 2",
        () => drum(128, 128, 100) + circle(128, 128, 70, "none", 3),
      ],
      [
        "snare-drum",
        "Snare Drum",
        () => drum(128, 128, 76) + line(60, 128, 196, 128, 3),
      ],
    ],
  ],
  [
    "electronics",
    "Electronics",
    [
      [
        "laptop",
        "Laptop",
        () =>
          rect(40, 40, 176, 110, "#94A3B8", 8) +
          rect(56, 54, 144, 82, "#0F172A", 2, 3) +
          poly([
            [24, 160],
            [232, 160],
            [216, 210],
            [40, 210],
          ]),
      ],
      [
        "sampler",
        "Sampler",
        () => {
          let s = rect(24, 40, 208, 176, DARK, 12);
          for (let i = 0; i < 4; i++)
            for (let j = 0; j < 4; j++)
              s += rect(44 + i * 44, 60 + j * 38, 34, 28, "#F97316", 4, 3);
          return s;
        },
      ],
      [
        "spd-sx",
        "SPD SX",
        () => {
          let s = rect(24, 40, 208, 176, DARK, 12);
          for (let i = 0; i < 3; i++)
            for (let j = 0; j < 3; j++)
              s += rect(44 + i * 58, 60 + j * 50, 48, 40, "#94A3B8", 6, 3);
          return s;
        },
      ],
    ],
  ],
  [
    "guitar-bass",
    "Guitar & Bass",
    [
      [
        "acoustic-guitar",
        "Acoustic Guitar",
        () => guitar(S, S, { body: "#FCD34D", scale: 0.55 }),
      ],
      [
        "banjo",
        "Banjo",
        (w, h) =>
          line(w / 2, 10, w / 2, h * 0.6, 10, WOOD) +
          circle(w / 2, h * 0.75, w / 2 - 8, SKIN) +
          circle(w / 2, h * 0.75, w / 2 - 22, "none", 3),
        99,
        256,
      ],
      [
        "double-bass",
        "Double Bass",
        (w, h) => guitar(w, h, { body: WOOD, double: true }),
        99,
        256,
      ],
      [
        "electric-bass",
        "Electric Bass",
        (w, h) => guitar(w, h, { body: "#60A5FA" }),
        99,
        256,
      ],
      [
        "electric-guitar-1",
        "Electric Guitar 1",
        (w, h) => guitar(w, h, { body: "#F87171" }),
        99,
        256,
      ],
      [
        "electric-guitar-2",
        "Electric Guitar 2",
        (w, h) => guitar(w, h, { body: "#34D399" }),
        99,
        256,
      ],
      [
        "guitar-pedal-board",
        "Guitar Pedal Board",
        () => {
          let s = rect(10, 60, 236, 136, DARK, 10);
          for (let i = 0; i < 4; i++)
            s +=
              rect(
                22 + i * 56,
                80,
                46,
                96,
                ["#F87171", "#FBBF24", "#34D399", "#60A5FA"][i],
                6,
                3,
              ) + circle(45 + i * 56, 150, 8, SKIN, 2);
          return s;
        },
      ],
      [
        "multi-fx-pedal",
        "Multi FX Pedal",
        () =>
          rect(30, 50, 196, 156, DARK, 12) +
          rect(50, 66, 156, 50, "#22D3EE", 4, 3) +
          circle(80, 166, 16, SKIN, 3) +
          circle(128, 166, 16, SKIN, 3) +
          circle(176, 166, 16, SKIN, 3),
      ],
    ],
  ],
  [
    "horns",
    "Horns",
    [
      [
        "saxophone",
        "Saxophone",
        () =>
          `<path d="M 150 30 L 150 170 C 150 230 80 230 80 180 L 80 160" fill="none" stroke="#D97706" stroke-width="22" stroke-linecap="round"/>` +
          circle(80, 150, 26, "#FBBF24") +
          line(150, 30, 190, 14, 8),
      ],
      [
        "trombone",
        "Trombone",
        () =>
          rect(30, 110, 180, 40, "none", 18, 10) +
          poly(
            [
              [200, 80],
              [246, 60],
              [246, 200],
              [200, 180],
            ],
            "#FBBF24",
          ) +
          line(10, 130, 40, 130, 8),
      ],
      [
        "trumpet",
        "Trumpet",
        () =>
          line(20, 128, 190, 128, 12, "#D97706") +
          poly(
            [
              [180, 100],
              [240, 70],
              [240, 186],
              [180, 156],
            ],
            "#FBBF24",
          ) +
          rect(90, 96, 60, 30, "#FDE68A", 4, 4) +
          line(100, 96, 100, 80, 6) +
          line(120, 96, 120, 80, 6) +
          line(140, 96, 140, 80, 6),
      ],
    ],
  ],
  [
    "keys",
    "Keys",
    [
      [
        "fender-rhodes",
        "Fender Rhodes",
        () => keyboard(S, S, { frame: "#111827" }),
      ],
      ["keyboard-1", "Keyboard 1", () => keyboard(S, S)],
      ["keyboard-stand", "Keyboard Stand", () => stand(1)],
      [
        "synth-1",
        "Synth 1",
        () =>
          keyboard(S, S, { frame: "#7C3AED" }) +
          circle(60, 100, 8, SKIN, 2) +
          circle(90, 100, 8, SKIN, 2),
      ],
      ["two-tier-stand", "Two Tier Stand", () => stand(2)],
      [
        "wurlitzer",
        "Wurlitzer",
        (w, h) =>
          rect(6, 6, w - 12, h - 12, "#DC2626", 20) +
          keyboard(w, h * 0.9, { frame: "none" }),
        256,
        128,
      ],
    ],
  ],
  [
    "mics-di",
    "Mics & Di",
    [
      ["mic-on-boom-stand", "Mic on Boom Stand", () => micStand(true)],
      ["mic-on-straight-stand", "Mic on Straight Stand", () => micStand(false)],
      ["mono-di-box", "Mono DI Box", () => diBox(false)],
      ["stereo-di-box", "Stereo DI Box", () => diBox(true)],
      [
        "wireless-vocal",
        "Wireless vocal",
        () =>
          circle(128, 60, 34, DARK) +
          poly(
            [
              [104, 88],
              [152, 88],
              [140, 230],
              [116, 230],
            ],
            "#94A3B8",
          ) +
          line(180, 120, 220, 80, 5) +
          line(190, 140, 236, 110, 5),
      ],
    ],
  ],
  [
    "misc",
    "Misc",
    [
      [
        "flight-case",
        "Flight Case",
        () =>
          rect(20, 50, 216, 156, "#111827", 8) +
          rect(20, 50, 216, 156, "none", 8, 4) +
          line(20, 128, 236, 128, 4, "#94A3B8") +
          rect(108, 110, 40, 36, "#94A3B8", 4, 3),
      ],
      [
        "mini-mixer",
        "Mini Mixer",
        () => {
          let s = rect(24, 30, 208, 196, DARK, 10);
          for (let i = 0; i < 6; i++)
            s +=
              line(50 + i * 31, 120, 50 + i * 31, 200, 4, "#94A3B8") +
              rect(42 + i * 31, 150, 16, 12, SKIN, 2, 2) +
              circle(50 + i * 31, 60, 8, SKIN, 2) +
              circle(50 + i * 31, 92, 8, SKIN, 2);
          return s;
        },
      ],
      [
        "tall-stool",
        "Tall Stool",
        (w, h) =>
          `<ellipse cx="${w / 2}" cy="30" rx="${w / 2 - 8}" ry="20" fill="${WOOD}" stroke="${INK}" stroke-width="6"/>` +
          line(24, 40, 14, h - 8, 8) +
          line(w - 24, 40, w - 14, h - 8, 8) +
          line(20, h * 0.65, w - 20, h * 0.65, 6),
        144,
        256,
      ],
    ],
  ],
  [
    "monitoring",
    "Monitoring",
    [
      ["hardwired-iem", "Hardwired IEM", () => iem(false)],
      ["pair-monitor", "Pair Monitor", () => wedge(2)],
      ["single-monitor", "Single Monitor", () => wedge(1)],
      ["wireless-iem", "Wireless IEM", () => iem(true)],
    ],
  ],
  [
    "patch-power",
    "Patch & Power",
    [
      ["2-way-110v", "2 way 110V", () => powerStrip(2, 110)],
      ["2-way-240v", "2 way 240V", () => powerStrip(2, 240)],
      ["4-way-110v", "4 way 110V", () => powerStrip(4, 110)],
      ["4-way-240v", "4 way 240V", () => powerStrip(4, 240)],
      ["8-way-110v", "8 way 110V", () => powerStrip(8, 110)],
      ["8-way-240v", "8 way 240V", () => powerStrip(8, 240)],
    ],
  ],
  [
    "percussion",
    "Percussion",
    [
      [
        "bongos",
        "Bongos",
        () =>
          drum(84, 128, 56) +
          drum(178, 128, 46) +
          rect(120, 118, 20, 20, DARK, 2, 3),
      ],
      [
        "percussion-table",
        "Percussion Table",
        () =>
          rect(16, 60, 224, 136, WOOD, 8) +
          circle(70, 110, 22, "#FDE68A", 4) +
          rect(130, 92, 80, 30, SKIN, 4, 4) +
          circle(190, 160, 18, DARK, 4) +
          line(50, 170, 110, 150, 6),
      ],
      [
        "timbales",
        "Timbales",
        () =>
          drum(84, 128, 58) +
          drum(180, 128, 50) +
          circle(128, 50, 26, "#FDE68A", 4),
      ],
    ],
  ],
  [
    "staging",
    "Staging",
    [
      ["carpeted-riser", "Carpeted Riser", () => riser(S, S, true)],
      [
        "carpeted-riser-2",
        "Carpeted Riser 2",
        (w, h) => riser(w, h, true),
        256,
        128,
      ],
      ["non-carpeted-riser", "Non Carpeted Riser", () => riser(S, S, false)],
      [
        "non-carpeted-riser-2",
        "Non Carpeted Riser 2",
        (w, h) => riser(w, h, false),
        256,
        128,
      ],
    ],
  ],
  [
    "strings",
    "Strings",
    [
      [
        "harp",
        "Harp",
        () =>
          `<path d="M 60 230 L 60 30 C 140 20 200 80 210 150 L 60 230 Z" fill="none" stroke="${WOOD}" stroke-width="14" stroke-linejoin="round"/>` +
          [90, 115, 140, 165, 190]
            .map((x) =>
              line(x, 40 + (x - 90) * 0.5, x, 215 - (x - 60) * 0.5, 2),
            )
            .join(""),
      ],
      [
        "violin",
        "Violin",
        () =>
          `<path d="M 128 60 C 70 60 80 120 100 128 C 80 136 70 220 128 220 C 186 220 176 136 156 128 C 176 120 186 60 128 60 Z" fill="${WOOD}" stroke="${INK}" stroke-width="6"/>` +
          line(128, 10, 128, 180, 8, INK) +
          line(90, 200, 200, 30, 4, DARK),
      ],
    ],
  ],
];

/** The manifest object, in catalogue order. */
export function buildManifest() {
  return {
    version: "2.2",
    categories: CATALOGUE.map(([id, label, items]) => ({
      id,
      label,
      items: items.map(([itemId, itemLabel, , width = S, height = S]) => ({
        id: itemId,
        label: itemLabel,
        file: `v2/${itemId}.png`,
        width,
        height,
      })),
    })),
  };
}

/** The PNG's pixel size from its IHDR chunk. */
function pngSize(buf) {
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

async function draw() {
  const { chromium } = require("playwright-core");
  fs.mkdirSync(OUT, { recursive: true });
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  try {
    const page = await browser.newPage({ deviceScaleFactor: 1 });
    for (const [, , items] of CATALOGUE) {
      for (const [id, , drawing, width = S, height = S] of items) {
        await page.setViewportSize({ width, height });
        await page.setContent(
          `<html><body style="margin:0;background:transparent">${svgOf(width, height, drawing(width, height))}</body></html>`,
        );
        const png = await page
          .locator("svg")
          .screenshot({ omitBackground: true });
        fs.writeFileSync(path.join(OUT, `${id}.png`), png);
      }
    }
  } finally {
    await browser.close();
  }
  fs.writeFileSync(
    path.join(OUT, "manifest.json"),
    JSON.stringify(buildManifest(), null, 2) + "\n",
  );
}

function check() {
  const want = buildManifest();
  const have = JSON.parse(
    fs.readFileSync(path.join(OUT, "manifest.json"), "utf8"),
  );
  const problems = [];
  if (JSON.stringify(want) !== JSON.stringify(have))
    problems.push("manifest.json differs from the table");
  for (const c of want.categories)
    for (const item of c.items) {
      const file = path.join(OUT, `${item.id}.png`);
      if (!fs.existsSync(file)) {
        problems.push(`${item.file} missing`);
        continue;
      }
      const size = pngSize(fs.readFileSync(file));
      if (size.width !== item.width || size.height !== item.height)
        problems.push(
          `${item.file} is ${size.width}x${size.height}, expected ${item.width}x${item.height}`,
        );
    }
  if (problems.length) {
    console.error(problems.join("\n"));
    process.exit(1);
  }
  console.log("[stageplot-icons] catalogue matches");
}

if (process.argv.includes("--check")) check();
else await draw();
