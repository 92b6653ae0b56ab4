// Team-written rich text as an image for the PDF. The HTML is sanitised with DOMPurify before it
// enters the page's document: it was written by other users, and html2canvas lays it out in a
// live element of this page.
import createDOMPurify from "dompurify";
import html2canvas from "html2canvas";

export interface Raster {
  width: number;
  height: number;
  /** RGBA bytes, row by row. */
  data: Uint8ClampedArray;
  /** Rows [from, from + count) as a PNG data URL. */
  slice(from: number, count: number): string;
}

const WIDTH_PX = 1200;
const STYLE = `
.qvs-rasterise{width:${WIDTH_PX}px;box-sizing:border-box;background:#fff;padding:4px 0 16px;color:#1F2933;
  font:28px/1.3 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
.qvs-rasterise p{margin:0 0 .4em}.qvs-rasterise p:last-child{margin-bottom:0}
.qvs-rasterise .ql-align-center{text-align:center}.qvs-rasterise .ql-align-right{text-align:right}
.qvs-rasterise .ql-align-justify{text-align:justify}
.qvs-rasterise .ql-size-small{font-size:.75em}.qvs-rasterise .ql-size-large{font-size:1.5em}
.qvs-rasterise .ql-size-huge{font-size:2.5em}
.qvs-rasterise ul,.qvs-rasterise ol{padding-left:1.5em;margin:0 0 .4em}.qvs-rasterise li{margin-bottom:.1em}
.qvs-rasterise span[style*="background"]{padding:.04em .08em;border-radius:2px;
  -webkit-box-decoration-break:clone;box-decoration-break:clone}
.qvs-rasterise a{color:#1F2933;text-decoration:underline}`;

/**
 * A style that can only colour, size and place text: no CSS escapes, and no function but the
 * colour ones. `url()`, `image-set()` and the like would make the renderer fetch an outside
 * address while the document is drawn.
 */
function isInertStyle(style: string): boolean {
  if (style.includes("\\") || /\/\*/.test(style)) return false;
  const calls = style.match(/[a-z-]*\s*\(/gi) ?? [];
  return calls.every((c) => /^(?:rgba?|hsla?)\s*\($/i.test(c));
}

let purifier: ReturnType<typeof createDOMPurify> | null = null;

/** A private sanitiser, so its style rule never reaches other users of DOMPurify. */
function rasterPurifier() {
  if (purifier) return purifier;
  const p = createDOMPurify(window);
  p.addHook("uponSanitizeAttribute", (_node, data) => {
    if (data.attrName === "style" && !isInertStyle(data.attrValue))
      data.keepAttr = false;
  });
  purifier = p;
  return p;
}

/** Sanitised markup: HTML only (no SVG or MathML), no scripts, handlers, frames or remote loads. */
export function sanitiseForRaster(html: string): string {
  return rasterPurifier().sanitize(html, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: [
      "img",
      "iframe",
      "object",
      "embed",
      "link",
      "style",
      "video",
      "audio",
      "form",
      "input",
      "picture",
      "source",
    ],
    FORBID_ATTR: ["srcset", "background", "poster"],
  });
}

export async function rasteriseHtml(html: string): Promise<Raster> {
  const host = document.createElement("div");
  host.style.cssText = "position:fixed;left:-20000px;top:0;pointer-events:none";
  const style = document.createElement("style");
  style.textContent = STYLE;
  const box = document.createElement("div");
  box.className = "qvs-rasterise";
  box.innerHTML = sanitiseForRaster(html);
  host.append(style, box);
  document.body.append(host);
  try {
    const canvas = await html2canvas(box, {
      scale: 1,
      backgroundColor: "#ffffff",
      logging: false,
    });
    const g = canvas.getContext("2d");
    if (!g || !canvas.width || !canvas.height) throw new Error("empty raster");
    const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
    return {
      width: canvas.width,
      height: canvas.height,
      data,
      slice(from, count) {
        const part = document.createElement("canvas");
        part.width = canvas.width;
        part.height = count;
        part
          .getContext("2d")!
          .drawImage(
            canvas,
            0,
            from,
            canvas.width,
            count,
            0,
            0,
            canvas.width,
            count,
          );
        return part.toDataURL("image/png");
      },
    };
  } finally {
    host.remove();
  }
}
