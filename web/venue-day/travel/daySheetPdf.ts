// Day sheets as an A4 PDF: each sheet is laid out in a hidden frame (scripts off), rasterised,
// and drawn page by page; the sheet's words go under the image as invisible text so the file
// can be searched and read back. The raster goes into the file losslessly as RGB rows compressed
// by the engine: handing jsPDF a PNG made it decode the PNG in script and store every pixel
// uncompressed (about 6 MB and a second per page).
import html2canvas from "html2canvas";
import { jsPDF } from "jspdf";
import { cleanText } from "../todayPdf";
import { SHEET_WIDTH_PX, sheetText } from "./daySheet";

const MARGIN = 6;
const CONTENT_W = 198;
const CONTENT_H = 285;

/** How many pages an image of this height (mm) fills. */
export function pagesFor(imageHeightMm: number): number {
  let pages = 1;
  while (imageHeightMm - CONTENT_H * pages > 0) pages++;
  return pages;
}

const nextFrame = () =>
  new Promise<void>((r) => requestAnimationFrame(() => r()));

async function layOut(html: string) {
  const frame = document.createElement("iframe");
  // Same origin so the page can read the laid-out sheet; no scripts inside it.
  frame.setAttribute("sandbox", "allow-same-origin");
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${SHEET_WIDTH_PX}px;height:100px;border:0`;
  const loaded = new Promise<void>((r) =>
    frame.addEventListener("load", () => r(), { once: true }),
  );
  frame.srcdoc = html;
  document.body.append(frame);
  await loaded;
  await nextFrame();
  const doc = frame.contentDocument!;
  const height = doc.body.scrollHeight;
  frame.style.height = `${height}px`;
  const logo = doc.querySelector("img");
  if (logo && !logo.complete)
    await new Promise((r) => {
      logo.addEventListener("load", r, { once: true });
      logo.addEventListener("error", r, { once: true });
    });
  return { frame, doc, height };
}

/** The format name under which the sheets' rasters are handed to jsPDF (see `rasterOf`). */
const RASTER_FORMAT = "QVSFLATERGB";

const rasterSizes = new WeakMap<
  Uint8Array,
  { width: number; height: number }
>();

// jsPDF takes an image format from any `process<FORMAT>` on its API. This one takes RGB rows
// that are already zlib-compressed (the PDF's FlateDecode), so jsPDF only copies them.
(jsPDF.API as unknown as Record<string, unknown>)[`process${RASTER_FORMAT}`] =
  function (
    this: {
      __addimage__: { arrayBufferToBinaryString(b: Uint8Array): string };
    },
    data: Uint8Array,
    index: number,
    alias: string,
  ) {
    const size = rasterSizes.get(data);
    if (!size) return undefined;
    return {
      alias,
      index,
      data: this.__addimage__.arrayBufferToBinaryString(data),
      filter: "FlateDecode",
      colorSpace: "DeviceRGB",
      bitsPerComponent: 8,
      ...size,
    };
  };

/**
 * The raster as jsPDF image data with every pixel kept: its RGB rows (the sheet is drawn on
 * white, so there is no transparency to keep) compressed by the engine's own CompressionStream,
 * given the whole buffer at once (fed in small chunks it takes ten times as long). A PNG for
 * jsPDF to decode where the engine has no CompressionStream.
 */
async function rasterOf(
  canvas: HTMLCanvasElement,
): Promise<[Uint8Array | string, string]> {
  if (typeof CompressionStream === "undefined")
    return [canvas.toDataURL("image/png"), "PNG"];
  const { width, height } = canvas;
  const rgba = canvas.getContext("2d")!.getImageData(0, 0, width, height).data;
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  const deflate = new CompressionStream("deflate");
  const writer = deflate.writable.getWriter();
  // A failure of either shows on the readable side, which is awaited.
  writer.write(rgb).catch(() => undefined);
  writer.close().catch(() => undefined);
  const data = new Uint8Array(
    await new Response(deflate.readable).arrayBuffer(),
  );
  rasterSizes.set(data, { width, height });
  return [data, RASTER_FORMAT];
}

/** What the sheets' export reports and how it is stopped. */
export interface RenderOptions {
  /** The footer's "Quelvar Suite" gets a clickable link to this address at its place. */
  link?: string;
  /** Called as each sheet is started, with its index. */
  onSheet?: (i: number) => void;
  /** Stops the work between steps; the promise then rejects with the signal's reason. */
  signal?: AbortSignal;
}

/**
 * Draws `count` sheets into one PDF, each starting on a new page, one at a time (only one frame
 * exists at once). `sheetAt` gives a sheet's HTML; the next sheet is asked for as soon as the
 * one before is being drawn, so its reads run meanwhile.
 */
export async function renderSheetsToPdf(
  count: number,
  sheetAt: (i: number) => string | Promise<string>,
  opts: RenderOptions = {},
): Promise<jsPDF> {
  const pdf = new jsPDF({ unit: "mm", format: "a4", orientation: "portrait" });
  const ask = (i: number) => {
    const sheet = Promise.resolve().then(() => sheetAt(i));
    // A sheet asked for ahead and never reached (stopped, or failed before) is not an error.
    sheet.catch(() => undefined);
    return sheet;
  };
  let next = count > 0 ? ask(0) : null;
  for (let i = 0; i < count; i++) {
    opts.signal?.throwIfAborted();
    opts.onSheet?.(i);
    const html = await next!;
    next = i + 1 < count ? ask(i + 1) : null;
    opts.signal?.throwIfAborted();
    const { frame, doc, height } = await layOut(html);
    try {
      const canvas = await html2canvas(doc.body, {
        scale: 2,
        useCORS: true,
        backgroundColor: "#ffffff",
        windowWidth: SHEET_WIDTH_PX,
        width: SHEET_WIDTH_PX,
        height,
        logging: false,
      });
      opts.signal?.throwIfAborted();
      const [image, format] = await rasterOf(canvas);
      const imgH = (canvas.height * CONTENT_W) / canvas.width;
      if (i > 0) pdf.addPage();
      const words = cleanText(sheetText(html)).replace(/[^\x20-\xff]/g, "");
      pdf
        .setFontSize(6)
        .text(pdf.splitTextToSize(words, CONTENT_W) as string[], MARGIN, 10, {
          renderingMode: "invisible",
        });
      const pages = pagesFor(imgH);
      for (let p = 0; p < pages; p++) {
        if (p > 0) pdf.addPage();
        // One image object per sheet, drawn shifted on each of its pages.
        pdf.addImage(
          image,
          format,
          MARGIN,
          MARGIN - CONTENT_H * p,
          CONTENT_W,
          imgH,
          `sheet-${i}`,
        );
      }
      const a = opts.link ? doc.getElementById("qvs-footer-link") : null;
      if (a && opts.link) {
        const box = a.getBoundingClientRect();
        const k = CONTENT_W / SHEET_WIDTH_PX;
        const top = box.top * k;
        const page = Math.floor(top / CONTENT_H) + 1;
        const first = pdf.getNumberOfPages() - pages + 1;
        pdf.setPage(first + page - 1);
        pdf.link(
          MARGIN + box.left * k,
          MARGIN + top - (page - 1) * CONTENT_H,
          box.width * k,
          box.height * k,
          { url: opts.link },
        );
        pdf.setPage(pdf.getNumberOfPages());
      }
    } finally {
      frame.remove();
    }
  }
  return pdf;
}
