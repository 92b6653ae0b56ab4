// Day sheets as an A4 PDF: each sheet is laid out off-screen in a shadow root of the page,
// rasterised, and drawn page by page; the sheet's words go under the image as invisible text so
// the file can be searched and read back. The raster goes into the file losslessly as RGB rows
// compressed by the engine: handing jsPDF a PNG made it decode the PNG in script and store every
// pixel uncompressed (about 6 MB and a second per page).
//
// The sheet is not drawn inside a frame whose scripts are off: WebKit runs no event listener
// attached to such a frame's nodes, not even the page's own, so html2canvas, which draws a copy
// in a frame nested in the sheet's document and waits for its load event, never returned there.
// The sheet holds other users' text, so its markup is parsed inertly and sanitised before it
// enters the page, and the copy html2canvas draws holds the sheet alone.
import DOMPurify from "dompurify";
import html2canvas from "html2canvas";
import { jsPDF } from "jspdf";
import { cleanText } from "../todayPdf";
import { SHEET_WIDTH_PX, sheetText } from "./daySheet";

const MARGIN = 6;
const CONTENT_W = 198;
const CONTENT_H = 285;

/** How long one sheet's drawing may take before the export stops and says so. */
export const RASTER_LIMIT_MS = 60_000;

/** How many pages an image of this height (mm) fills. */
export function pagesFor(imageHeightMm: number): number {
  let pages = 1;
  while (imageHeightMm - CONTENT_H * pages > 0) pages++;
  return pages;
}

const nextFrame = () =>
  new Promise<void>((r) => requestAnimationFrame(() => r()));

/**
 * The sheet element of a sheet's HTML with its own style, as nodes of this page: parsed where
 * nothing runs or loads, then kept to plain HTML (no script, handler, script address, frame,
 * form or style element).
 */
export function sheetNodes(html: string): {
  style: string;
  sheet: DocumentFragment;
} {
  const parsed = new DOMParser().parseFromString(html, "text/html");
  const sheet = DOMPurify.sanitize(
    parsed.body.querySelector(".sheet")?.outerHTML ?? "",
    {
      USE_PROFILES: { html: true },
      FORBID_TAGS: ["style", "link", "iframe", "form", "object", "embed"],
      RETURN_DOM_FRAGMENT: true,
    },
  );
  return {
    style: parsed.head.querySelector("style")?.textContent ?? "",
    sheet: sheet ?? document.createDocumentFragment(),
  };
}

/** `work`, or a failure saying what did not finish when it takes longer than `ms`. */
function inTime<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(what)), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

async function layOut(html: string) {
  const host = document.createElement("div");
  // Nothing of the page's styles reaches the sheet and its rules stay inside the shadow root.
  host.style.cssText = `all:initial;position:fixed;left:-10000px;top:0;width:${SHEET_WIDTH_PX}px;pointer-events:none`;
  host.setAttribute("aria-hidden", "true");
  const root = host.attachShadow({ mode: "open" });
  const { style, sheet: nodes } = sheetNodes(html);
  const css = document.createElement("style");
  css.textContent = style;
  root.append(css, nodes);
  document.body.append(host);
  const sheet = root.querySelector<HTMLElement>(".sheet");
  if (!sheet) {
    host.remove();
    throw new Error("The day sheet has no content");
  }
  const logo = sheet.querySelector("img");
  // A logo that never answers is left out of the drawing rather than holding the export.
  if (logo && !logo.complete)
    await inTime(
      new Promise((r) => {
        logo.addEventListener("load", r, { once: true });
        logo.addEventListener("error", r, { once: true });
      }),
      RASTER_LIMIT_MS,
      "The day sheet's logo did not load",
    ).catch(() => undefined);
  await nextFrame();
  const height = Math.ceil(sheet.getBoundingClientRect().height);
  return { host, root, sheet, height };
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
 * Draws `count` sheets into one PDF, each starting on a new page, one at a time (only one sheet
 * is laid out at once). `sheetAt` gives a sheet's HTML; the next sheet is asked for as soon as
 * the one before is being drawn, so its reads run meanwhile. Drawing a sheet that takes longer
 * than `RASTER_LIMIT_MS` fails the export.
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
    const { host, root, sheet, height } = await layOut(html);
    try {
      // The copy html2canvas draws holds the sheet alone: none of the page around it.
      const canvas = await inTime(
        html2canvas(sheet, {
          scale: 2,
          useCORS: true,
          backgroundColor: "#ffffff",
          windowWidth: SHEET_WIDTH_PX,
          windowHeight: height,
          scrollX: 0,
          scrollY: 0,
          width: SHEET_WIDTH_PX,
          height,
          logging: false,
          ignoreElements: (el) =>
            !(el.contains(host) || el.getRootNode() === root),
        }),
        RASTER_LIMIT_MS,
        `The day sheet could not be drawn within ${RASTER_LIMIT_MS / 1000} seconds`,
      );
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
      const a = opts.link ? root.getElementById("qvs-footer-link") : null;
      if (a && opts.link) {
        const at = sheet.getBoundingClientRect();
        const box = a.getBoundingClientRect();
        const k = CONTENT_W / SHEET_WIDTH_PX;
        const top = (box.top - at.top) * k;
        const page = Math.floor(top / CONTENT_H) + 1;
        const first = pdf.getNumberOfPages() - pages + 1;
        pdf.setPage(first + page - 1);
        pdf.link(
          MARGIN + (box.left - at.left) * k,
          MARGIN + top - (page - 1) * CONTENT_H,
          box.width * k,
          box.height * k,
          { url: opts.link },
        );
        pdf.setPage(pdf.getNumberOfPages());
      }
    } finally {
      host.remove();
    }
  }
  return pdf;
}
