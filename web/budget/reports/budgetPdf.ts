// The budget's close-out document: an overview, the line-by-line schedule, income with its
// deductions, funding, the cash and expense trackers and, optionally, the routing, drawn on A4
// portrait in millimetres. Every amount is truncated to whole pence.
import { jsPDF } from "jspdf";
import autoTable, { type CellHookData, type RowInput } from "jspdf-autotable";
import {
  fromPence,
  num,
  toPence,
  BUDGET_CATEGORIES,
  reimbursementItems,
  sumPayerSplits,
} from "../../money";
import type { BudgetDoc, DocLine, Row } from "./docData";
import {
  calendarDates,
  docCurrency,
  docGbp,
  docVariance,
  longDate,
  moneyDigits,
  shortDate,
  spaced,
  tourDays,
} from "./format";
import { busTypeLabel } from "../travelLines";
import { measureOnce, skipRightToLeftSteps } from "./pdfWork";

type RGB = [number, number, number];
const C: Record<string, RGB> = {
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
export const LINK_SECONDS = 1_814_400;
export const PRODUCT_NAME = "Quelvar Suite";

export interface PdfOptions {
  includeRouting: boolean;
  /** Stored file address → signed address; a missing entry prints "-". */
  links?: ReadonlyMap<string, string>;
  now?: Date;
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

const pause = () => new Promise<void>((r) => setTimeout(r, 0));

class Cancelled extends Error {
  constructor() {
    super("Cancelled");
    this.name = "AbortError";
  }
}

const money = docGbp;
const REIMBURSED_TYPES: Record<string, string> = {
  salary: "Salary",
  accommodation: "Accommodation",
  bus_expense: "Bus",
  budget_line_item: "Budget line",
};
const deduction = (v: number) => (toPence(v) > 0 ? `-${money(v)}` : "-");
const upper = (s: string) => s.toUpperCase();
const DAY_TYPES: Record<string, [string, string]> = {
  show: ["Show Day", "Show Days"],
  show_day: ["Show Day", "Show Days"],
  travel: ["Travel Day", "Travel Days"],
  travel_day: ["Travel Day", "Travel Days"],
  off: ["Day Off", "Days Off"],
  day_off: ["Day Off", "Days Off"],
  promo: ["Promo Day", "Promo Days"],
  promo_day: ["Promo Day", "Promo Days"],
  rehearsal: ["Rehearsal Day", "Rehearsal Days"],
  rehearsal_day: ["Rehearsal Day", "Rehearsal Days"],
};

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
  const W = pdf.internal.pageSize.getWidth();
  const H = pdf.internal.pageSize.getHeight();
  const links = opts.links ?? new Map<string, string>();
  let y = 60;
  const s = d.summary;
  const tour = d.tour;
  const steps = 8;
  let step = 0;
  const progress = async () => {
    if (opts.signal?.aborted) throw new Cancelled();
    opts.onProgress?.(++step / steps);
    await pause();
    if (opts.signal?.aborted) throw new Cancelled();
  };

  const font = (
    size: number,
    style: "normal" | "bold" | "italic" = "normal",
    color: RGB = C.text,
  ) => {
    pdf.setFont("helvetica", style);
    pdf.setFontSize(size);
    pdf.setTextColor(...color);
  };
  const room = (h: number) => {
    if (y + h > H - MARGIN) {
      pdf.addPage();
      y = MARGIN;
    }
  };
  const band = (title: string, color: RGB = C.primary) => {
    pdf.addPage();
    pdf.setFillColor(...color);
    pdf.rect(0, 0, W, 20, "F");
    font(16, "bold", C.white);
    pdf.text(title, W / 2, 13, { align: "center" });
    y = 30;
  };
  const bar = (label: string, color: RGB = C.primary, right?: string) => {
    room(12);
    pdf.setFillColor(...color);
    pdf.rect(MARGIN, y, W - 2 * MARGIN, 8, "F");
    const fg = color === C.light ? C.text : C.white;
    font(10, "bold", fg);
    pdf.text(label, MARGIN + 3, y + 5.5);
    if (right) pdf.text(right, W - MARGIN - 3, y + 5.5, { align: "right" });
    y += 10;
  };
  const line = (t: string, color: RGB = C.muted, size = 9) => {
    room(7);
    font(size, "normal", color);
    pdf.text(t, MARGIN, y + 4);
    y += 7;
  };
  const boxes = (
    items: {
      label: string;
      value: string;
      color: RGB;
      fill?: RGB;
      caption?: string;
    }[],
    h = 25,
    valueSize = 12,
  ) => {
    room(h + 5);
    const gap = 5;
    const w = (W - 2 * MARGIN - gap * (items.length - 1)) / items.length;
    items.forEach((b, i) => {
      const x = MARGIN + i * (w + gap);
      pdf.setFillColor(...(b.fill ?? C.light));
      pdf.setDrawColor(...C.border);
      pdf.rect(x, y, w, h, "FD");
      font(7, "bold", C.muted);
      pdf.text(upper(b.label), x + 3, y + 6);
      font(valueSize, "bold", b.color);
      pdf.text(b.value, x + 3, y + 15);
      if (b.caption) {
        font(7, "normal", C.muted);
        pdf.text(b.caption, x + 3, y + 21);
      }
    });
    y += h + 5;
  };
  const signColor = (v: number): RGB => (v >= 0 ? C.green : C.red);
  const table = (
    head: string[],
    body: RowInput[],
    extra: {
      fontSize?: number;
      headSize?: number;
      boldLast?: boolean;
      headColor?: RGB;
      cellHook?: (data: CellHookData) => void;
      links?: Map<string, string>;
    } = {},
  ) => {
    room(15);
    autoTable(pdf, {
      startY: y,
      head: [head],
      body,
      theme: "grid",
      margin: { left: MARGIN, right: MARGIN, top: MARGIN, bottom: MARGIN },
      styles: {
        font: "helvetica",
        fontSize: extra.fontSize ?? 8,
        textColor: C.text,
        lineColor: C.border,
      },
      headStyles: {
        fillColor: extra.headColor ?? C.primary,
        textColor: C.white,
        fontSize: extra.headSize ?? extra.fontSize ?? 8,
      },
      didParseCell: (data) => {
        if (data.section !== "body") return;
        const raw = String(data.cell.raw ?? "");
        if (extra.boldLast && data.row.index === body.length - 1) {
          data.cell.styles.fontStyle = "bold";
          data.cell.styles.fillColor = C.light;
        }
        if (raw === "View") data.cell.styles.textColor = C.link;
        extra.cellHook?.(data);
      },
      // Only a table with links draws anything after its cells: the plugin makes a hook's
      // data object for every cell it is given a hook for.
      ...(extra.links?.size
        ? {
            didDrawCell: (data: CellHookData) => {
              if (data.section !== "body") return;
              const target = extra.links!.get(
                `${data.row.index}:${data.column.index}`,
              );
              if (target)
                pdf.link(
                  data.cell.x,
                  data.cell.y,
                  data.cell.width,
                  data.cell.height,
                  { url: target },
                );
            },
          }
        : {}),
    });
    y =
      (pdf as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
        .finalY + 6;
  };
  const varianceCells = (cols: number[]) => (data: CellHookData) => {
    if (!cols.includes(data.column.index)) return;
    const raw = String(data.cell.raw ?? "");
    if (raw === "—" || raw === "-") data.cell.styles.textColor = C.muted;
    else data.cell.styles.textColor = raw.startsWith("-") ? C.red : C.green;
  };

  // Page 1 — overview.
  pdf.setFillColor(...C.primary);
  pdf.rect(0, 0, W, 50, "F");
  font(24, "bold", C.white);
  pdf.text(d.artistName, W / 2, 22, { align: "center" });
  font(16, "normal", C.white);
  pdf.text(d.tourName, W / 2, 32, { align: "center" });
  font(10, "normal", C.white);
  pdf.text(
    `${shortDate(tour.start_date)} – ${shortDate(tour.end_date)}`,
    W / 2,
    42,
    { align: "center" },
  );
  y = 60;
  const scenarioName = d.input.scenarioName;
  if (scenarioName) {
    font(9, "bold", C.text);
    const label = `Scenario: ${scenarioName}`;
    const w = pdf.getTextWidth(label) + 16;
    pdf.setFillColor(...C.light);
    pdf.roundedRect((W - w) / 2, y, w, 8, 4, 4, "F");
    pdf.text(label, W / 2, y + 5.5, { align: "center" });
    y += 13;
  }
  const days = tourDays(tour.start_date, tour.end_date);
  boxes([
    {
      label: "Guaranteed (Gross)",
      value: money(s.income.guaranteedGross),
      color: C.green,
    },
    {
      label: "Potential (Gross)",
      value: money(s.income.potentialGross),
      color: C.amber,
    },
    {
      label: "Total Budgeted Costs",
      value: money(s.totalExpenses),
      color: C.red,
      caption:
        days !== null ? `${money(s.totalExpenses / days)}/day` : undefined,
    },
    {
      label: "Actual Received",
      value: money(s.income.received),
      color: C.cyan,
    },
  ]);
  boxes(
    [
      {
        label: "Guaranteed P/L",
        value: money(s.guaranteed.net),
        color: signColor(s.guaranteed.net),
        fill: [220, 252, 231],
      },
      {
        label: "Potential P/L",
        value: money(s.potential.net),
        color: signColor(s.potential.net),
        fill: [254, 243, 199],
      },
      {
        label: "Cash position to date",
        value: money(s.actual.net),
        color: signColor(s.actual.net),
        fill: [219, 234, 254],
      },
    ],
    22,
    14,
  );
  const funding = d.input.fundingSources ?? [];
  const hasFunding = funding.length > 0 || s.externallyFunded > 0;
  if (hasFunding) {
    boxes(
      [
        {
          label: "Total Run Cost",
          value: money(s.totalExpenses),
          color: C.text,
        },
        {
          label: "Externally Funded",
          value: money(s.externallyFunded),
          color: C.green,
          fill: [220, 252, 231],
        },
        { label: "Band Cost", value: money(s.bandCost), color: C.text },
      ],
      20,
    );
    if (s.excluded > 0) {
      font(8, "italic", C.muted);
      const t = pdf.splitTextToSize(
        `Mgmt commission base excludes ${money(s.excluded)} of funding so the manager isn't paid commission on grant/sponsor money.`,
        W - 2 * MARGIN,
      );
      room(t.length * 4 + 2);
      pdf.text(t, MARGIN, y + 3);
      y += t.length * 4 + 3;
    }
  }
  const sumInc = (f: (i: (typeof d.incomes)[number]) => number) =>
    fromPence(d.incomes.reduce((p, i) => p + toPence(f(i)), 0));
  const agentG = sumInc((i) => i.agentG);
  const agentP = sumInc((i) => i.agentP);
  const whtG = sumInc((i) => i.whtG);
  const whtP = sumInc((i) => i.whtP);
  const vRow = (label: string, b: number, a: number | null): string[] => [
    label,
    money(b),
    a === null ? "—" : money(a),
    a === null ? "—" : docVariance(b - a),
  ];
  table(
    ["", "Budgeted", "Actual", "Variance"],
    [
      vRow("Agent Comms (Guaranteed)", agentG, s.income.actualAgentCommission),
      vRow("Agent Comms (Potential)", agentP, null),
      vRow("WHT (Guaranteed)", whtG, s.income.actualWht),
      vRow("WHT (Potential)", whtP, null),
      vRow(
        "Mgmt Comm (Guaranteed)",
        s.guaranteed.commission,
        s.actual.commission,
      ),
      vRow("Mgmt Comm (Potential)", s.potential.commission, null),
    ],
    { cellHook: varianceCells([3]) },
  );
  if (d.pct > 0) {
    const p = (label: string, v: typeof s.guaranteed) => [
      label,
      money(v.gross),
      `-£${moneyDigits(v.commission)}`,
      money(v.net),
    ];
    table(
      ["", "Before Commission", `Commission (${d.pct}%)`, "After Commission"],
      [
        p("Guaranteed P/L", s.guaranteed),
        p("Potential P/L", s.potential),
        p("Actual P/L", s.actual),
      ],
      {
        cellHook: (data) => {
          if (data.column.index === 2) data.cell.styles.textColor = C.amber;
          else if (data.column.index > 0)
            data.cell.styles.textColor = String(data.cell.raw).startsWith("-")
              ? C.red
              : C.green;
        },
      },
    );
  }
  const dates = d.input.tourDates ?? [];
  if (days !== null && dates.length > 0) {
    const typeOf = new Map(
      dates.map((t) => [
        String(t.date ?? "").slice(0, 10),
        String(t.day_type ?? ""),
      ]),
    );
    const counts: Record<string, number> = {};
    for (const day of calendarDates(tour.start_date, tour.end_date)) {
      const label = DAY_TYPES[typeOf.get(day) ?? ""]?.[1] ?? "Unassigned";
      counts[label] = (counts[label] ?? 0) + 1;
    }
    const order = [
      "Show Days",
      "Travel Days",
      "Days Off",
      "Promo Days",
      "Rehearsal Days",
      "Unassigned",
    ];
    line(
      `Days: ${order
        .filter((k) => counts[k])
        .map((k) => `${counts[k]} ${k}`)
        .join("  ·  ")}`,
      C.text,
    );
  }
  const notes = d.settings.notes || d.input.notes || "";
  if (notes.trim()) {
    const t = pdf.splitTextToSize(notes, W - 2 * MARGIN - 6);
    const h = 10 + t.length * 4;
    room(h + 4);
    pdf.setFillColor(...C.light);
    pdf.rect(MARGIN, y, W - 2 * MARGIN, h, "F");
    font(8, "bold", C.muted);
    pdf.text("BUDGET NOTES", MARGIN + 3, y + 5);
    font(8, "normal", C.text);
    pdf.text(t, MARGIN + 3, y + 10);
    y += h + 4;
  }
  const now = opts.now ?? new Date();
  room(8);
  font(8, "normal", C.muted);
  const hm = `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
  pdf.text(`Generated on ${longDate(now)} at ${hm}`, W / 2, y + 3, {
    align: "center",
  });
  y += 8;
  const breakdown: string[][] = s.rows.map((r) => [
    r.label,
    money(r.budgeted),
    money(r.actual),
    docVariance(r.budgeted - r.actual),
  ]);
  const totalsFrom = breakdown.length;
  breakdown.push([
    "Subtotal",
    money(s.subtotal),
    money(s.spent),
    docVariance(s.subtotal - s.spent),
  ]);
  if (s.contingency > 0)
    breakdown.push([
      d.settings.contingencyType === "percentage"
        ? `Contingency (${d.settings.contingencyValue}%)`
        : "Contingency",
      money(s.contingency),
      "—",
      "—",
    ]);
  breakdown.push([
    "Total Expenses",
    money(s.totalExpenses),
    money(s.spent),
    docVariance(s.totalExpenses - s.spent),
  ]);
  table(["", "Budgeted", "Actual", "Variance"], breakdown, {
    fontSize: 9,
    cellHook: (data) => {
      varianceCells([3])(data);
      if (data.row.index >= totalsFrom) {
        data.cell.styles.fontStyle = "bold";
        data.cell.styles.fillColor = C.light;
      }
    },
  });
  await progress();

  // Budget schedule.
  band("Budget Schedule");
  const totalRow = (label: string, ls: DocLine[], pad: number): string[] => {
    const b = fromPence(ls.reduce((p, l) => p + toPence(l.budgeted), 0));
    const a = fromPence(ls.reduce((p, l) => p + toPence(l.actual), 0));
    return [
      `Total ${label}`,
      ...Array<string>(pad).fill(""),
      money(b),
      money(a),
      docVariance(b - a),
      "",
    ];
  };
  const figures = (l: DocLine) => [
    money(l.budgeted),
    money(l.actual),
    docVariance(l.variance),
    l.notes,
  ];
  const schedule = (
    label: string,
    head: string[],
    ls: DocLine[],
    cells: (l: DocLine) => string[],
    pad: number,
  ) => {
    bar(label);
    if (ls.length === 0) {
      line("No items added yet");
      return;
    }
    const vcol = head.indexOf("Variance");
    table(
      head,
      [
        ...ls.map((l) => [...cells(l), ...figures(l)]),
        totalRow(label, ls, pad),
      ],
      {
        fontSize: 8,
        headSize: 7,
        boldLast: true,
        cellHook: varianceCells([vcol]),
      },
    );
  };
  const F = ["Budgeted", "Actual", "Variance", "Notes"];
  for (const cat of BUDGET_CATEGORIES) {
    if (cat.key === "salaries")
      schedule(
        cat.label,
        [
          "Line / Name",
          "Show Rate",
          "Shows",
          "Travel Rate",
          "Travel Days",
          ...F,
        ],
        d.salaries,
        (l) => [
          [l.row.crew_name, l.row.role].filter(Boolean).join("\n"),
          money(l.row.show_day_rate),
          String(num(l.row.number_of_show_days)),
          money(l.row.travel_day_rate),
          String(num(l.row.number_of_travel_days)),
        ],
        4,
      );
    else if (cat.key === "per_diems") {
      const groups = new Map<string, DocLine[]>();
      for (const l of d.items.get("per_diems") ?? []) {
        const k = String(l.row.description ?? "");
        groups.set(k, [...(groups.get(k) ?? []), l]);
      }
      const merged: DocLine[] = [...groups].map(([desc, ls]) => {
        const budgeted = fromPence(
          ls.reduce((p, l) => p + toPence(l.budgeted), 0),
        );
        const actual = fromPence(ls.reduce((p, l) => p + toPence(l.actual), 0));
        return {
          row: {
            id: desc,
            description: desc,
            unit_cost: ls[0]!.row.unit_cost,
            quantity: ls.reduce((q, l) => q + num(l.row.quantity), 0),
          },
          budgeted,
          actual,
          variance: fromPence(toPence(budgeted) - toPence(actual)),
          notes: ls
            .map((l) => l.notes)
            .filter(Boolean)
            .join(" · "),
        };
      });
      schedule(
        cat.label,
        ["Line / Name", "Per Diem Rate", "Days", ...F],
        merged,
        (l) => [
          String(l.row.description ?? ""),
          money(l.row.unit_cost),
          String(num(l.row.quantity)),
        ],
        2,
      );
    } else if (cat.key === "accommodation") {
      const rows = [...d.accommodations].sort((a, b) => {
        const da = String(a.row.date ?? "");
        const db = String(b.row.date ?? "");
        if (!da || !db) return da ? -1 : db ? 1 : 0;
        return da.localeCompare(db);
      });
      schedule(
        cat.label,
        ["Date", "Room Rate", "Rooms", ...F],
        rows,
        (l) => [
          [
            l.row.is_group
              ? `${shortDate(l.row.start_date)} - ${shortDate(l.row.end_date)} (${String(l.row.nights)}n)`
              : shortDate(l.row.date),
            [l.row.hotel_name, l.row.location].filter(Boolean).join(" · "),
          ]
            .filter(Boolean)
            .join("\n"),
          money(l.row.rate_per_room),
          String(num(l.row.number_of_rooms)),
        ],
        2,
      );
    } else if (cat.key === "bus_expenses")
      schedule(
        cat.label,
        ["Line / Name", "Unit Cost", "Units", ...F],
        d.busLines,
        (l) => {
          const u = busUnits(l.row);
          return [
            String(l.row.description || busTypeLabel(l.row)),
            u.unitCost === null ? "—" : money(u.unitCost),
            u.unitCost === null ? "—" : String(u.units),
          ];
        },
        2,
      );
    else
      schedule(
        cat.label,
        ["Line / Name", "Unit Cost", "Units", ...F],
        d.items.get(cat.key) ?? [],
        otherCells,
        2,
      );
  }
  for (const c of d.customCategories)
    if (!BUDGET_CATEGORIES.some((b) => b.key === c.key))
      schedule(
        String(c.label ?? c.key),
        ["Line / Name", "Unit Cost", "Units", ...F],
        d.items.get(String(c.key)) ?? [],
        otherCells,
        2,
      );
  if (s.contingency > 0) {
    bar("Contingency", C.primary, money(s.contingency));
    table(
      ["Basis", "Amount"],
      [
        [
          d.settings.contingencyType === "percentage"
            ? `Contingency (${d.settings.contingencyValue}% of base budget)`
            : "Contingency (fixed)",
          money(s.contingency),
        ],
        ["Base budget (before contingency)", money(s.subtotal)],
      ],
    );
  }
  await progress();

  // Income schedule.
  if (d.incomes.length > 0) {
    band("Income Schedule", C.green);
    boxes(
      [
        {
          label: "Guaranteed Income",
          value: money(s.income.guaranteedGross),
          color: C.green,
        },
        {
          label: "Potential Income",
          value: money(s.income.potentialGross),
          color: C.amber,
        },
        {
          label: "Actual Received",
          value: money(s.income.received),
          color: C.cyan,
        },
      ],
      20,
    );
    bar("Income Details", C.green);
    const anyForeign = d.incomes.some((i) => i.foreign);
    const withP = s.income.potentialGross > 0;
    const settle = d.incomes.map((i) =>
      i.row.settlement_url
        ? links.get(String(i.row.settlement_url))
        : undefined,
    );
    const anyLink = settle.some(Boolean);
    const head = [
      "Date",
      "Description",
      ...(anyForeign ? ["Ccy", "Local Amt", "Rate"] : []),
      "Guaranteed",
      "Potential",
      "Agent (G)",
      ...(withP ? ["Agent (P)"] : []),
      "WHT (G)",
      ...(withP ? ["WHT (P)"] : []),
      "Received",
      ...(anyLink ? ["Settle"] : []),
    ];
    const linkCells = new Map<string, string>();
    const body: string[][] = d.incomes.map((i, n) => {
      const r = i.row;
      const cells = [
        shortDate(r.date),
        String(r.description ?? "").slice(0, anyForeign ? 18 : 20),
        ...(anyForeign
          ? i.foreign
            ? [
                String(r.currency),
                moneyDigits(r.amount ?? r.guaranteed_amount),
                num(r.exchange_rate_to_gbp).toFixed(4),
              ]
            : ["GBP", "-", "-"]
          : []),
        money(i.guaranteedGross),
        money(i.potentialGross),
        deduction(i.agentG),
        ...(withP ? [deduction(i.agentP)] : []),
        deduction(i.whtG),
        ...(withP ? [deduction(i.whtP)] : []),
        money(r.actual_received_gbp),
      ];
      if (anyLink) {
        if (settle[n]) linkCells.set(`${n}:${cells.length}`, settle[n]!);
        cells.push(settle[n] ? "View" : "-");
      }
      return cells;
    });
    body.push([
      "TOTAL",
      "",
      ...(anyForeign ? ["", "", ""] : []),
      money(s.income.guaranteedGross),
      money(s.income.potentialGross),
      deduction(agentG),
      ...(withP ? [deduction(agentP)] : []),
      deduction(whtG),
      ...(withP ? [deduction(whtP)] : []),
      money(s.income.received),
      ...(anyLink ? [""] : []),
    ]);
    table(head, body, {
      fontSize: 6.5,
      headSize: 5.5,
      boldLast: true,
      links: linkCells,
    });
    if (anyLink)
      line(
        "Note: Settlement links expire 21 days from export. Re-export the budget to renew links.",
        C.muted,
        7,
      );
    if (anyForeign) {
      const rates = new Map<string, number>();
      for (const i of d.incomes)
        if (i.foreign)
          rates.set(String(i.row.currency), num(i.row.exchange_rate_to_gbp));
      line(
        `EXCHANGE RATES USED: ${[...rates].map(([c, r]) => `1 ${c} = £${r.toFixed(4)}`).join("   |   ")}`,
        C.text,
        7,
      );
    }
    const withDeduction = d.incomes.filter(
      (i) => toPence(i.agentG + i.agentP + i.whtG + i.whtP) > 0,
    );
    if (withDeduction.length > 0) {
      bar("Deductions Breakdown", C.red);
      table(
        [
          "Date",
          "Description",
          "Agent %",
          "Agent (G)",
          ...(withP ? ["Agent (P)"] : []),
          "WHT %",
          "WHT (G)",
          ...(withP ? ["WHT (P)"] : []),
        ],
        [
          ...withDeduction.map((i) => [
            shortDate(i.row.date),
            String(i.row.description ?? "").slice(0, 25),
            `${num(i.row.agent_commission_rate)}%`,
            deduction(i.agentG),
            ...(withP ? [deduction(i.agentP)] : []),
            `${num(i.row.withholding_tax_rate)}%`,
            deduction(i.whtG),
            ...(withP ? [deduction(i.whtP)] : []),
          ]),
          [
            "TOTAL",
            "",
            "",
            deduction(agentG),
            ...(withP ? [deduction(agentP)] : []),
            "",
            deduction(whtG),
            ...(withP ? [deduction(whtP)] : []),
          ],
        ],
        { boldLast: true, headColor: C.red },
      );
      line(
        `NET GUARANTEED INCOME (after deductions): ${money(s.income.guaranteedNet)}`,
        C.text,
        9,
      );
      line(
        `Guaranteed gross ${money(s.income.guaranteedGross)} - agent ${money(agentG)} - WHT ${money(whtG)}`,
      );
      if (withP) {
        line(
          `NET POTENTIAL INCOME (after deductions): ${money(s.income.potentialNet)}`,
          C.text,
          9,
        );
        line(
          `Potential gross ${money(s.income.potentialGross)} - agent ${money(agentP)} - WHT ${money(whtP)}`,
        );
      }
    }
  }
  await progress();

  // Funding.
  if (hasFunding) {
    band("Funding");
    bar("Funding Sources", C.light);
    if (funding.length === 0)
      line("Allocations exist but no funding sources defined.");
    else {
      const raw = d.input.lines;
      const perSource = sumPayerSplits(
        [
          ...(raw.salaries ?? []),
          ...(raw.accommodations ?? []),
          ...(raw.budgetLineItems ?? []),
          ...(raw.busExpenses ?? []),
        ],
        (l) => l.total_cost,
      ).perSource;
      table(
        [
          "Name",
          "Type",
          "Beneficiary",
          "Status",
          "Agreed",
          "Allocated",
          "Received",
          "Outstanding",
        ],
        funding.map((f) => {
          const agreed = num(f.amount_agreed_gbp);
          const got = num(f.amount_received_gbp);
          const alloc = perSource[String(f.id)] ?? 0;
          return [
            String(f.name || "(unnamed)"),
            upper(String(f.type ?? "")),
            String(f.beneficiary || "-"),
            upper(String(f.status || "planned")),
            money(agreed),
            `${money(alloc)}${toPence(alloc) > toPence(agreed) ? " !" : ""}`,
            money(got),
            money(Math.max(0, agreed - got)),
          ];
        }),
      );
    }
    const raw = d.input.lines;
    const owed = reimbursementItems(
      [
        ["salary", raw.salaries ?? []],
        ["accommodation", raw.accommodations ?? []],
        ["bus_expense", raw.busExpenses ?? []],
        ["budget_line_item", raw.budgetLineItems ?? []],
      ],
      funding.map((f) => ({ id: String(f.id), name: f.name })),
    );
    if (owed.length > 0) {
      bar("Reimbursements due to band", C.light);
      const sumOf = (paid: boolean) =>
        fromPence(
          owed
            .filter((i) => i.paid === paid)
            .reduce((p, i) => p + toPence(i.amount), 0),
        );
      const due = sumOf(false);
      const paid = sumOf(true);
      table(
        ["Type", "Description", "Payer / Source", "Status", "Amount"],
        [
          ...owed.map((i) => [
            REIMBURSED_TYPES[i.lineType] ?? i.lineType,
            i.description,
            i.fundingSourceName ?? "-",
            i.paid ? "Paid" : "Due",
            money(i.amount),
          ]),
          [
            "TOTAL",
            "",
            "",
            `Due ${money(due)}${paid > 0 ? ` · Paid ${money(paid)}` : ""}`,
            money(fromPence(toPence(due) + toPence(paid))),
          ],
        ],
        { boldLast: true },
      );
    }
  }
  await progress();

  // Cash tracker. Cash of different currencies is never summed under one sign.
  band("Cash Tracker");
  const startCash = num(tour.starting_cash);
  const cashGbp = d.cashByCurrency.find(([c]) => c === "GBP")?.[1] ?? 0;
  const otherCash = d.cashByCurrency.filter(([c]) => c !== "GBP");
  boxes([
    { label: "Starting Cash", value: money(startCash), color: C.text },
    {
      label: "Total Cash Income",
      value: `+${money(cashGbp)}`,
      color: C.green,
      caption: otherCash.length
        ? otherCash.map(([c, v]) => `+${docCurrency(c, v)}`).join(", ")
        : undefined,
    },
    {
      label: "Cash Expenses",
      value: `-£${moneyDigits(d.cashExpenses)}`,
      color: C.red,
    },
  ]);
  room(26);
  pdf.setDrawColor(...C.green);
  pdf.setLineWidth(0.8);
  pdf.rect(MARGIN, y, W - 2 * MARGIN, 20, "S");
  pdf.setLineWidth(0.2);
  font(8, "bold", C.muted);
  pdf.text("CASH ON HAND", MARGIN + 4, y + 6);
  font(18, "bold", C.green);
  const onHand = fromPence(
    toPence(startCash) + toPence(cashGbp) - toPence(d.cashExpenses),
  );
  pdf.text(
    [money(onHand), ...otherCash.map(([c, v]) => docCurrency(c, v))].join(
      "  +  ",
    ),
    MARGIN + 4,
    y + 15,
  );
  y += 25;
  bar("Cash Log (Income)");
  if (d.cashEntries.length === 0) line("No cash entries recorded");
  else
    table(
      ["Date", "Description / Source", "Amount", "Currency"],
      [
        ...d.cashEntries.map((c) => {
          const cur = String(c.currency || "GBP");
          return [
            shortDate(c.date),
            String(c.description ?? ""),
            cur === "GBP" ? money(c.amount) : moneyDigits(c.amount),
            cur,
          ];
        }),
        ...d.cashByCurrency.map(([c, v]) => [
          "Total Cash Income",
          "",
          c === "GBP" ? money(v) : moneyDigits(v),
          c,
        ]),
      ],
      {
        cellHook: (data) => {
          if (data.row.index >= d.cashEntries.length) {
            data.cell.styles.fontStyle = "bold";
            data.cell.styles.fillColor = C.light;
          }
        },
      },
    );
  await progress();

  // Expense tracker.
  band("Expense Tracker");
  boxes(
    [
      {
        label: "Total Expenses",
        value: money(d.totalExpenseGbp),
        color: C.red,
      },
      { label: "Cash Expenses", value: money(d.cashExpenses), color: C.text },
      { label: "Card Expenses", value: money(d.cardExpenses), color: C.text },
    ],
    20,
  );
  bar("All Expenses");
  if (d.expenses.length === 0) line("No expenses recorded");
  else {
    const linkCells = new Map<string, string>();
    const body = d.expenses.map((e, n) => {
      const r = e.row;
      const pay =
        r.payment_method === "other"
          ? String(r.custom_payment_method || "Other")
          : spaced(r.payment_method);
      const signed = r.receipt_url
        ? links.get(String(r.receipt_url))
        : undefined;
      if (signed) linkCells.set(`${n}:7`, signed);
      return [
        shortDate(e.date),
        e.name,
        spaced(r.category),
        pay,
        e.foreign ? docCurrency(e.originalCurrency!, e.originalAmount) : "-",
        e.foreign && e.rate !== null ? `@ ${e.rate.toFixed(4)}` : "-",
        money(e.gbp),
        signed ? "View" : "-",
      ];
    });
    body.push([
      "Total Expenses",
      "",
      "",
      "",
      "",
      "",
      money(d.totalExpenseGbp),
      "",
    ]);
    table(
      [
        "Date",
        "Name",
        "Category",
        "Payment",
        "Original",
        "Rate",
        "GBP Amount",
        "Receipt",
      ],
      body,
      {
        fontSize: 7,
        boldLast: true,
        links: linkCells,
      },
    );
    if (linkCells.size > 0)
      line(
        "Note: Receipt links expire 21 days from export. Re-export the budget to renew links.",
        C.muted,
        7,
      );
  }
  await progress();

  // Routing.
  if (opts.includeRouting && days !== null) {
    pdf.addPage();
    y = MARGIN;
    font(14, "bold", C.primary);
    pdf.text("Routing", MARGIN, y + 5);
    y += 10;
    const byDate = new Map(
      dates.map((t) => [String(t.date ?? "").slice(0, 10), t]),
    );
    table(
      ["#", "Date", "Venue", "Location", "Day Type"],
      calendarDates(tour.start_date, tour.end_date).map((day, n) => {
        const t = byDate.get(day);
        const place = [t?.city, t?.country].filter(Boolean).join(", ");
        const type = String(t?.day_type ?? "");
        return [
          String(n + 1),
          shortDate(day),
          String(t?.name || t?.venue_name || "—"),
          place || "—",
          DAY_TYPES[type]?.[0] ?? (type || "—"),
        ];
      }),
    );
  }
  await progress();

  // Footer on the last page.
  pdf.setPage(pdf.getNumberOfPages());
  font(8, "normal", C.muted);
  pdf.text(`Generated from ${PRODUCT_NAME} • ${d.artistName}`, W / 2, H - 10, {
    align: "center",
  });
  opts.onProgress?.(1);
  return pdf;
}

/** Unit cost and units of a bus line: day rate, else parking rate, else diesel price. */
export function busUnits(row: Row): { unitCost: number | null; units: number } {
  if (num(row.bus_day_rate) > 0)
    return {
      unitCost: num(row.bus_day_rate),
      units: num(row.number_of_days) || 1,
    };
  if (num(row.parking_daily_rate) > 0)
    return {
      unitCost: num(row.parking_daily_rate),
      units: num(row.parking_num_days) || 1,
    };
  if (num(row.diesel_price_per_litre) > 0)
    return {
      unitCost: num(row.diesel_price_per_litre),
      units: num(row.miles_driven) || 1,
    };
  return { unitCost: null, units: 1 };
}

function otherCells(l: DocLine): string[] {
  return [
    String(l.row.description ?? ""),
    money(l.row.unit_cost),
    String(num(l.row.quantity)),
  ];
}

/** The document's file name. */
export function budgetPdfName(tourName: string | null | undefined): string {
  return tourName ? `${tourName} - Budget Summary.pdf` : "Budget Summary.pdf";
}
