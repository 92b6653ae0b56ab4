// The budget PDF's line-by-line schedule: one table per category, each line's own figures
// before its budgeted, actual, variance and notes, then the contingency.
import { fromPence, num, toPence, BUDGET_CATEGORIES } from "../../money";
import { busTypeLabel } from "../travelLines";
import { busUnits, type DocLine } from "./docData";
import { C, varianceCells } from "./budgetPdfPage";
import type { BudgetPdfContext, BudgetPdfSection } from "./budgetPdfOverview";
import { docGbp as money, docVariance, shortDate } from "./format";

const FIGURES = ["Budgeted", "Actual", "Variance", "Notes"];
const UNIT_HEAD = ["Line / Name", "Unit Cost", "Units", ...FIGURES];

/** One category's table: its head, its lines and each line's own cells before the figures. */
interface Schedule {
  head: string[];
  lines: DocLine[];
  cells: (l: DocLine) => string[];
}

const sumOf = (ls: DocLine[], f: (l: DocLine) => number) =>
  fromPence(ls.reduce((p, l) => p + toPence(f(l)), 0));

function scheduleTable(
  { p }: BudgetPdfContext,
  label: string,
  { head, lines, cells }: Schedule,
) {
  p.bar(label);
  if (lines.length === 0) {
    p.line("No items added yet");
    return;
  }
  const b = sumOf(lines, (l) => l.budgeted);
  const a = sumOf(lines, (l) => l.actual);
  const total = [
    `Total ${label}`,
    ...Array<string>(head.length - FIGURES.length - 1).fill(""),
    money(b),
    money(a),
    docVariance(b - a),
    "",
  ];
  p.grid(
    head,
    [
      ...lines.map((l) => [
        ...cells(l),
        money(l.budgeted),
        money(l.actual),
        docVariance(l.variance),
        l.notes,
      ]),
      total,
    ],
    {
      fontSize: 8,
      headSize: 7,
      boldLast: true,
      cellHook: varianceCells([head.indexOf("Variance")]),
    },
  );
}

const salaries = (c: BudgetPdfContext): Schedule => ({
  head: [
    "Line / Name",
    "Show Rate",
    "Shows",
    "Travel Rate",
    "Travel Days",
    ...FIGURES,
  ],
  lines: c.d.salaries,
  cells: (l) => [
    [l.row.crew_name, l.row.role].filter(Boolean).join("\n"),
    money(l.row.show_day_rate),
    String(num(l.row.number_of_show_days)),
    money(l.row.travel_day_rate),
    String(num(l.row.number_of_travel_days)),
  ],
});

/** Per diems of one description are one row. */
function perDiems(c: BudgetPdfContext): Schedule {
  const groups = new Map<string, DocLine[]>();
  for (const l of c.d.items.get("per_diems") ?? []) {
    const k = String(l.row.description ?? "");
    groups.set(k, [...(groups.get(k) ?? []), l]);
  }
  const merged: DocLine[] = [...groups].map(([desc, ls]) => {
    const budgeted = sumOf(ls, (l) => l.budgeted);
    const actual = sumOf(ls, (l) => l.actual);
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
  return {
    head: ["Line / Name", "Per Diem Rate", "Days", ...FIGURES],
    lines: merged,
    cells: (l) => [
      String(l.row.description ?? ""),
      money(l.row.unit_cost),
      String(num(l.row.quantity)),
    ],
  };
}

/** Stays by date, undated last; a consolidated stay is one row with its nights. */
function accommodation(c: BudgetPdfContext): Schedule {
  const lines = [...c.d.accommodations].sort((a, b) => {
    const da = String(a.row.date ?? "");
    const db = String(b.row.date ?? "");
    if (!da || !db) return da ? -1 : db ? 1 : 0;
    return da.localeCompare(db);
  });
  return {
    head: ["Date", "Room Rate", "Rooms", ...FIGURES],
    lines,
    cells: (l) => [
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
  };
}

const busLines = (c: BudgetPdfContext): Schedule => ({
  head: UNIT_HEAD,
  lines: c.d.busLines,
  cells: (l) => {
    const u = busUnits(l.row);
    return [
      String(l.row.description || busTypeLabel(l.row)),
      u.unitCost === null ? "—" : money(u.unitCost),
      u.unitCost === null ? "—" : String(u.units),
    ];
  },
});

const itemLines = (c: BudgetPdfContext, key: string): Schedule => ({
  head: UNIT_HEAD,
  lines: c.d.items.get(key) ?? [],
  cells: (l) => [
    String(l.row.description ?? ""),
    money(l.row.unit_cost),
    String(num(l.row.quantity)),
  ],
});

const BY_CATEGORY: Record<string, (c: BudgetPdfContext) => Schedule> = {
  salaries,
  per_diems: perDiems,
  accommodation,
  bus_expenses: busLines,
};

export const budgetSchedule: BudgetPdfSection = (c) => {
  const { p, d } = c;
  p.band("Budget Schedule");
  for (const cat of BUDGET_CATEGORIES)
    scheduleTable(
      c,
      cat.label,
      BY_CATEGORY[cat.key]?.(c) ?? itemLines(c, cat.key),
    );
  for (const cc of d.customCategories)
    if (!BUDGET_CATEGORIES.some((b) => b.key === cc.key))
      scheduleTable(
        c,
        String(cc.label ?? cc.key),
        itemLines(c, String(cc.key)),
      );
  const s = d.summary;
  if (s.contingency > 0) {
    p.bar("Contingency", C.primary, money(s.contingency));
    p.grid(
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
};
