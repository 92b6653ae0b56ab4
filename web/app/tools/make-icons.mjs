// Draws the product's own logo and icons (a "Q" ring with a tail on a dark rounded
// square) and writes them as PNG and SVG into web/public. Run: node web/app/tools/make-icons.mjs
import { deflateSync } from "node:zlib";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const out = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../public",
);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function png(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const BG = [26, 26, 46];
const ORANGE = [249, 115, 22];
const PURPLE = [139, 92, 246];
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

/** Colour and coverage of one sample at (u, v) in the unit square. */
function sample(u, v) {
  // Rounded square, corner radius 0.22.
  const r = 0.22;
  const qx = Math.max(Math.abs(u - 0.5) - (0.5 - r), 0);
  const qy = Math.max(Math.abs(v - 0.5) - (0.5 - r), 0);
  if (Math.hypot(qx, qy) > r) return null;
  const dx = u - 0.5,
    dy = v - 0.47;
  const d = Math.hypot(dx, dy);
  const ring = d > 0.2 && d < 0.3;
  // The tail: a thick stroke from the ring's lower right outwards.
  const t = (u - 0.58 + (v - 0.58)) / 2;
  const off = Math.abs(u - 0.58 - (v - 0.58)) / Math.SQRT2;
  const tail = t > 0 && t < 0.14 && off < 0.05;
  if (ring || tail)
    return mix(ORANGE, PURPLE, Math.min(1, Math.max(0, (u + v) / 2)));
  return BG;
}

function draw(size) {
  const buf = Buffer.alloc(size * size * 4);
  const S = size >= 512 ? 2 : 4;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let rr = 0,
        gg = 0,
        bb = 0,
        aa = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const c = sample(
            (x + (sx + 0.5) / S) / size,
            (y + (sy + 0.5) / S) / size,
          );
          if (!c) continue;
          rr += c[0];
          gg += c[1];
          bb += c[2];
          aa += 1;
        }
      }
      const i = (y * size + x) * 4;
      if (aa > 0) {
        buf[i] = Math.round(rr / aa);
        buf[i + 1] = Math.round(gg / aa);
        buf[i + 2] = Math.round(bb / aa);
      }
      buf[i + 3] = Math.round((aa / (S * S)) * 255);
    }
  }
  return png(size, buf);
}

for (const [name, size] of [
  ["logo.png", 1024],
  ["apple-touch-icon.png", 180],
  ["pwa-192x192.png", 192],
  ["pwa-512x512.png", 512],
]) {
  writeFileSync(path.join(out, name), draw(size));
}

writeFileSync(
  path.join(out, "favicon.svg"),
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f97316"/><stop offset="1" stop-color="#8b5cf6"/></linearGradient></defs>
  <rect width="100" height="100" rx="22" fill="#1a1a2e"/>
  <circle cx="50" cy="47" r="25" fill="none" stroke="url(#g)" stroke-width="10"/>
  <line x1="60" y1="60" x2="78" y2="78" stroke="url(#g)" stroke-width="10" stroke-linecap="round"/>
</svg>
`,
);
writeFileSync(
  path.join(out, "manifest.webmanifest"),
  JSON.stringify(
    {
      name: "Quelvar Suite",
      short_name: "Quelvar",
      description:
        "Professional tour management software for artists, tour managers, and production teams",
      start_url: "/",
      display: "standalone",
      background_color: "#0a0a0f",
      theme_color: "#1a1a2e",
      icons: [
        { src: "/pwa-192x192.png", sizes: "192x192", type: "image/png" },
        { src: "/pwa-512x512.png", sizes: "512x512", type: "image/png" },
      ],
    },
    null,
    2,
  ) + "\n",
);
console.log("icons written to", out);
