// The rider PDF's page over the shared PDF pages: sizes scaled by the rider's font scale,
// centred and letter-spaced titles, portrait pages, and blocks of notes as plain text or as
// rasterised rich text cut into page slices at blank pixel rows.
import type { jsPDF } from "jspdf";
import { createLogger } from "../../data/logger";
import { PdfPages, type FontStyle } from "../../kit";
import { rasteriseHtml, type Raster } from "./rasterise";

const log = createLogger("riderPdfBuilder");

/** The lowest a block of text or a slice of rich text reaches on a page. */
const PAGE_END = 275;
const hasTag = (s: unknown) => typeof s === "string" && /<[a-z][^>]*>/i.test(s);
export const visibleText = (s: unknown) =>
  String(s ?? "")
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .trim();

/** Notes as plain PDF text: typographic characters made plain, spaced-out words joined. */
export function cleanText(input: unknown): string {
  const s = String(input ?? "")
    .replace(/[•‣◦⁃●○]/g, "-")
    .replace(/[‘’‚‛]/g, "'")
    .replace(/[“”„‟]/g, '"')
    .replace(/[–—―]/g, "-")
    .replace(/…/g, "...")
    .replace(/\u200B|\u200C|\u200D|\uFEFF/g, "");
  return s
    .split("\n")
    .map((line) => {
      const words = line.split(/\s+/).filter(Boolean);
      if (words.length < 4) return line;
      const singles = words.filter((w) => w.length === 1).length;
      if (singles / words.length < 0.7) return line;
      const out: string[] = [];
      let run = "";
      for (const w of words) {
        if (w.length === 1 && /[\p{L}\p{N}]/u.test(w)) run += w;
        else {
          if (run) out.push(run);
          run = "";
          out.push(w);
        }
      }
      if (run) out.push(run);
      return out.join(" ");
    })
    .join("\n");
}

/** The first row from `from` upwards (at most `span` rows) whose every pixel is near white. */
function blankRowAbove(r: Raster, from: number, span: number): number | null {
  for (let y = from; y > from - span && y > 0; y--) {
    let blank = true;
    const off = y * r.width * 4;
    for (let x = 0; x < r.width * 4; x += 4) {
      if (
        r.data[off + x]! < 245 ||
        r.data[off + x + 1]! < 245 ||
        r.data[off + x + 2]! < 245
      ) {
        blank = false;
        break;
      }
    }
    if (blank) return y;
  }
  return null;
}

export class RiderPage extends PdfPages {
  constructor(
    pdf: jsPDF,
    /** The rider's font scale: every size is multiplied by it. */
    readonly k: number,
  ) {
    super(pdf, 20, 20);
  }

  /** The font size in points, scaled. */
  size(pt: number) {
    this.pdf.setFontSize(pt * this.k);
  }

  style(style: FontStyle) {
    this.pdf.setFont("helvetica", style);
  }

  /**
   * Centred text with letter spacing. The built-in fonts measure text without the spacing, so
   * the drawn width (spacing between letters, none after the last) is worked out here.
   */
  spacedCentre(text: string, y: number, charSpace: number) {
    const width =
      this.pdf.getTextWidth(text) +
      charSpace * Math.max(0, [...text].length - 1);
    this.pdf.text(
      text,
      (this.pdf.internal.pageSize.getWidth() - width) / 2,
      y,
      {
        charSpace,
      },
    );
  }

  portrait() {
    this.pdf.addPage("a4", "portrait");
  }

  /** A section's title, centred near the top of its page. */
  heading(text: string, at = 20) {
    this.style("bold");
    this.size(16);
    this.pdf.setTextColor(0);
    this.centred(text, at);
  }

  /** Plain text in lines of 170 mm, on new pages as it runs past the end of one. */
  plainBlock(text: string) {
    const doc = this.pdf;
    this.style("normal");
    this.size(10);
    doc.setTextColor(0);
    for (const line of doc.splitTextToSize(cleanText(text), 170) as string[]) {
      if (this.y + 5 > PAGE_END) {
        this.portrait();
        this.y = 20;
      }
      doc.text(line, 20, this.y);
      this.y += 5;
    }
  }

  /** Rich text as page-wide image slices; plain text when it has no markup or cannot be drawn. */
  async richBlock(html: unknown) {
    const text = String(html ?? "");
    if (!hasTag(text) || !visibleText(text)) return this.plainBlock(text);
    let r: Raster;
    try {
      r = await rasteriseHtml(text);
    } catch (e) {
      log.warn(
        "[riderPdfBuilder] rasteriseHtml failed, falling back to plain text:",
        e,
      );
      return this.plainBlock(visibleText(text));
    }
    const scale = 170 / r.width;
    let row = 0;
    while (row < r.height) {
      if (PAGE_END - this.y < 4) {
        this.portrait();
        this.y = 20;
      }
      const fit = Math.max(1, Math.floor((PAGE_END - this.y) / scale));
      let take = Math.min(fit, r.height - row);
      if (take < r.height - row) {
        const span = Math.min(120, Math.floor(0.15 * fit));
        const cut = blankRowAbove(r, row + fit - 1, span);
        if (cut !== null && cut - row > fit / 2) take = cut - row;
      }
      this.pdf.addImage(
        r.slice(row, take),
        "PNG",
        20,
        this.y,
        170,
        take * scale,
        undefined,
        "FAST",
      );
      this.y += take * scale;
      row += take;
      if (row < r.height) {
        this.portrait();
        this.y = 20;
      }
    }
  }
}
