// The budget PDF's drawing vocabulary over the shared pages: its colours, the coloured band that
// opens a part, the bars over its tables, the figure boxes and its one table style. Drawn on A4
// portrait in millimetres.
import type { jsPDF } from "jspdf";
import type { CellHookData, RowInput } from "jspdf-autotable";
import { PdfPages, type RGB } from "../../kit";

export const C: Record<string, RGB> = {
  primary: [30, 58, 138],
  text: [51, 65, 85],
  muted: [100, 116, 139],
  light: [241, 245, 249],
  border: [226, 232, 240],
  green: [22, 163, 74],
  red: [220, 38, 38],
  amber: [245, 158, 11],
  cyan: [6, 182, 212],
  orange: [249, 115, 22],
  link: [37, 99, 235],
  white: [255, 255, 255],
};
const MARGIN = 15;

export const upper = (s: string) => s.toUpperCase();
export const signColor = (v: number): RGB => (v >= 0 ? C.green : C.red);

export interface FigureBox {
  label: string;
  value: string;
  color: RGB;
  fill?: RGB;
  caption?: string;
}

export interface TableStyle {
  fontSize?: number;
  headSize?: number;
  /** The last row is the table's total: bold on a light fill. */
  boldLast?: boolean;
  headColor?: RGB;
  cellHook?: (data: CellHookData) => void;
  /** "row:column" of a body cell → the address it links to. */
  links?: Map<string, string>;
}

/** Colours the variance columns: red below zero, green above, muted where there is none. */
export const varianceCells = (cols: number[]) => (data: CellHookData) => {
  if (!cols.includes(data.column.index)) return;
  const raw = String(data.cell.raw ?? "");
  if (raw === "—" || raw === "-") data.cell.styles.textColor = C.muted;
  else data.cell.styles.textColor = raw.startsWith("-") ? C.red : C.green;
};

export class BudgetPage extends PdfPages {
  constructor(pdf: jsPDF) {
    super(pdf, MARGIN, 60);
  }

  /** A new page opened by a full-width coloured band with the part's title. */
  band(title: string, color: RGB = C.primary) {
    this.pdf.addPage();
    this.pdf.setFillColor(...color);
    this.pdf.rect(0, 0, this.width, 20, "F");
    this.font(16, "bold", C.white);
    this.pdf.text(title, this.width / 2, 13, { align: "center" });
    this.y = 30;
  }

  /** A coloured bar over a table, with its label and an optional figure on the right. */
  bar(label: string, color: RGB = C.primary, right?: string) {
    this.room(12);
    this.pdf.setFillColor(...color);
    this.pdf.rect(MARGIN, this.y, this.width - 2 * MARGIN, 8, "F");
    const fg = color === C.light ? C.text : C.white;
    this.font(10, "bold", fg);
    this.pdf.text(label, MARGIN + 3, this.y + 5.5);
    if (right)
      this.pdf.text(right, this.width - MARGIN - 3, this.y + 5.5, {
        align: "right",
      });
    this.y += 10;
  }

  /** One line of text at the margin. */
  line(t: string, color: RGB = C.muted, size = 9) {
    this.room(7);
    this.font(size, "normal", color);
    this.pdf.text(t, MARGIN, this.y + 4);
    this.y += 7;
  }

  /** A row of equal boxes, each a label over a figure and an optional caption. */
  boxes(items: FigureBox[], h = 25, valueSize = 12) {
    this.room(h + 5);
    const gap = 5;
    const w =
      (this.width - 2 * MARGIN - gap * (items.length - 1)) / items.length;
    const y = this.y;
    items.forEach((b, i) => {
      const x = MARGIN + i * (w + gap);
      this.pdf.setFillColor(...(b.fill ?? C.light));
      this.pdf.setDrawColor(...C.border);
      this.pdf.rect(x, y, w, h, "FD");
      this.font(7, "bold", C.muted);
      this.pdf.text(upper(b.label), x + 3, y + 6);
      this.font(valueSize, "bold", b.color);
      this.pdf.text(b.value, x + 3, y + 15);
      if (b.caption) {
        this.font(7, "normal", C.muted);
        this.pdf.text(b.caption, x + 3, y + 21);
      }
    });
    this.y += h + 5;
  }

  /** A table in the document's style: a coloured head, grid lines, "View" cells as links. */
  grid(head: string[], body: RowInput[], style: TableStyle = {}) {
    this.room(15);
    const links = style.links;
    this.table(
      {
        head: [head],
        body,
        theme: "grid",
        margin: { left: MARGIN, right: MARGIN, top: MARGIN, bottom: MARGIN },
        styles: {
          font: "helvetica",
          fontSize: style.fontSize ?? 8,
          textColor: C.text,
          lineColor: C.border,
        },
        headStyles: {
          fillColor: style.headColor ?? C.primary,
          textColor: C.white,
          fontSize: style.headSize ?? style.fontSize ?? 8,
        },
        didParseCell: (data) => {
          if (data.section !== "body") return;
          const raw = String(data.cell.raw ?? "");
          if (style.boldLast && data.row.index === body.length - 1) {
            data.cell.styles.fontStyle = "bold";
            data.cell.styles.fillColor = C.light;
          }
          if (raw === "View") data.cell.styles.textColor = C.link;
          style.cellHook?.(data);
        },
        // Only a table with links draws anything after its cells: the plugin makes a hook's
        // data object for every cell it is given a hook for.
        ...(links?.size
          ? {
              didDrawCell: (data: CellHookData) => {
                if (data.section !== "body") return;
                const target = links.get(
                  `${data.row.index}:${data.column.index}`,
                );
                if (target)
                  this.pdf.link(
                    data.cell.x,
                    data.cell.y,
                    data.cell.width,
                    data.cell.height,
                    { url: target },
                  );
              },
            }
          : {}),
      },
      6,
    );
  }

  /** Rows from the given index on drawn bold on a light fill (a table's totals). */
  static boldFrom(index: number) {
    return (data: CellHookData) => {
      if (data.row.index >= index) {
        data.cell.styles.fontStyle = "bold";
        data.cell.styles.fillColor = C.light;
      }
    };
  }
}
