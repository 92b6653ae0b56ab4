// The page and table helper the app's PDF documents are drawn over. A document is a list of
// section writers, each a function of one `PdfPages` and its own part of the data: the pages
// keep the jsPDF document, the page's size and the pen (the height the next thing is drawn at),
// so a section starts where the one before it ended and a new section is one function.
import type { jsPDF } from "jspdf";
import autoTable, { type UserOptions } from "jspdf-autotable";

export type RGB = [number, number, number];
export type FontStyle = "normal" | "bold" | "italic";

export class PdfPages {
  readonly width: number;
  readonly height: number;
  /** The pen: where the next thing is drawn, from the page's top, in the document's unit. */
  y: number;

  constructor(
    readonly pdf: jsPDF,
    readonly margin: number,
    y = margin,
  ) {
    this.width = pdf.internal.pageSize.getWidth();
    this.height = pdf.internal.pageSize.getHeight();
    this.y = y;
  }

  /** Helvetica of a size and style, in a colour (RGB or a grey level) when one is given. */
  font(size: number, style: FontStyle = "normal", color?: RGB | number) {
    this.pdf.setFont("helvetica", style);
    this.pdf.setFontSize(size);
    if (typeof color === "number") this.pdf.setTextColor(color);
    else if (color) this.pdf.setTextColor(...color);
  }

  /** A new page when `h` more would pass the bottom margin; the pen then stands at `top`. */
  room(h: number, top = this.margin) {
    if (this.y + h > this.height - this.margin) {
      this.pdf.addPage();
      this.y = top;
    }
  }

  /** Text centred on the current page (portrait or landscape) at height `y`. */
  centred(text: string, y: number) {
    const width = this.pdf.internal.pageSize.getWidth();
    this.pdf.text(text, width / 2, y, { align: "center" });
  }

  /** A table drawn from the pen (unless the options say where); the pen then stands `gap` below it. */
  table(options: UserOptions, gap = 0) {
    autoTable(this.pdf, { startY: this.y, ...options });
    this.y = this.tableEnd + gap;
  }

  /** The bottom of the table drawn last. */
  get tableEnd(): number {
    return (this.pdf as unknown as { lastAutoTable: { finalY: number } })
      .lastAutoTable.finalY;
  }

  /** Draws on every page from `first` on, given the page's number and the number of pages. */
  eachPage(first: number, draw: (page: number, pages: number) => void) {
    const pages = this.pdf.getNumberOfPages();
    for (let n = first; n <= pages; n++) {
      this.pdf.setPage(n);
      draw(n, pages);
    }
  }
}
