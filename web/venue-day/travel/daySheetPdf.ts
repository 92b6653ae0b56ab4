// Day sheets as an A4 PDF: each sheet is laid out in a hidden frame (scripts off), rasterised,
// and drawn page by page; the sheet's words go under the image as invisible text so the file
// can be searched and read back.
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

/**
 * Draws the sheets into one PDF, each starting on a new page. With `link`, the footer's
 * "Quelvar Suite" gets a clickable link at its place on the page.
 */
export async function renderSheetsToPdf(
  sheets: string[],
  opts: { link?: string; onSheet?: (i: number) => void } = {},
): Promise<jsPDF> {
  const pdf = new jsPDF({ unit: "mm", format: "a4", orientation: "portrait" });
  for (let i = 0; i < sheets.length; i++) {
    opts.onSheet?.(i);
    const { frame, doc, height } = await layOut(sheets[i]);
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
      const png = canvas.toDataURL("image/png");
      const imgH = (canvas.height * CONTENT_W) / canvas.width;
      if (i > 0) pdf.addPage();
      const words = cleanText(sheetText(sheets[i])).replace(
        /[^\x20-\xff]/g,
        "",
      );
      pdf
        .setFontSize(6)
        .text(pdf.splitTextToSize(words, CONTENT_W) as string[], MARGIN, 10, {
          renderingMode: "invisible",
        });
      const pages = pagesFor(imgH);
      for (let p = 0; p < pages; p++) {
        if (p > 0) pdf.addPage();
        pdf.addImage(
          png,
          "PNG",
          MARGIN,
          MARGIN - CONTENT_H * p,
          CONTENT_W,
          imgH,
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
