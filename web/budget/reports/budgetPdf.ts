// The budget's close-out document: an overview, the line-by-line schedule, income with its
// deductions, funding, the cash and expense trackers and, optionally, the routing, drawn on A4
// portrait in millimetres. Every amount is truncated to whole pence. Each part is a section
// writer (budgetPdfOverview, budgetPdfSchedule, budgetPdfMoney) over the document's page
// (budgetPdfPage); a new part is one more writer in `SECTIONS`.
import { jsPDF } from "jspdf";
import type { BudgetDoc } from "./docData";
import { BudgetPage, C } from "./budgetPdfPage";
import { overview, type BudgetPdfSection } from "./budgetPdfOverview";
import { budgetSchedule } from "./budgetPdfSchedule";
import {
  cashTracker,
  expenseTracker,
  funding,
  incomeSchedule,
  routing,
} from "./budgetPdfMoney";
import { PRODUCT_NAME } from "./format";
import { measureOnce, skipRightToLeftSteps } from "./pdfWork";

export const LINK_SECONDS = 1_814_400;

export interface PdfOptions {
  includeRouting: boolean;
  /** Stored file address → signed address; a missing entry prints "-". */
  links?: ReadonlyMap<string, string>;
  now?: Date;
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

const SECTIONS: BudgetPdfSection[] = [
  overview,
  budgetSchedule,
  incomeSchedule,
  funding,
  cashTracker,
  expenseTracker,
  routing,
];

const pause = () => new Promise<void>((r) => setTimeout(r, 0));

class Cancelled extends Error {
  constructor() {
    super("Cancelled");
    this.name = "AbortError";
  }
}

export async function buildBudgetPdf(
  d: BudgetDoc,
  opts: PdfOptions,
): Promise<jsPDF> {
  const pdf = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  // The table plugin asks for the font list for every styled cell and jsPDF builds it afresh
  // each time (a tenth of the export on a 2,000-line budget); this document never adds a font.
  const fonts = pdf.getFontList();
  pdf.getFontList = () => fonts;
  measureOnce(pdf);
  skipRightToLeftSteps(pdf);
  const context = {
    p: new BudgetPage(pdf),
    d,
    links: opts.links ?? new Map<string, string>(),
    includeRouting: opts.includeRouting,
    now: opts.now ?? new Date(),
  };
  // Each part hands the page back to the event loop, so a long export can be cancelled.
  const steps = SECTIONS.length + 1;
  let step = 0;
  for (const write of SECTIONS) {
    write(context);
    if (opts.signal?.aborted) throw new Cancelled();
    opts.onProgress?.(++step / steps);
    await pause();
    if (opts.signal?.aborted) throw new Cancelled();
  }
  // Footer on the last page.
  const p = context.p;
  p.eachPage(pdf.getNumberOfPages(), () => {
    p.font(8, "normal", C.muted);
    p.centred(
      `Generated from ${PRODUCT_NAME} • ${d.artistName}`,
      p.height - 10,
    );
  });
  opts.onProgress?.(1);
  return pdf;
}

/** The document's file name. */
export function budgetPdfName(tourName: string | null | undefined): string {
  return tourName ? `${tourName} - Budget Summary.pdf` : "Budget Summary.pdf";
}
