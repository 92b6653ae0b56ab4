// The budget PDF's money parts: the income schedule with its deductions, funding and what is
// owed to the band, the cash and expense trackers and the routing.
import {
  fromPence,
  num,
  toPence,
  reimbursementItems,
  sumPayerSplits,
} from "../../money";
import { BudgetPage, C, upper } from "./budgetPdfPage";
import {
  DAY_TYPES,
  deductionTotals,
  hasFunding,
  tourDayCount,
  type BudgetPdfContext,
  type BudgetPdfSection,
} from "./budgetPdfOverview";
import {
  calendarDates,
  docCurrency,
  docGbp as money,
  moneyDigits,
  shortDate,
  spaced,
} from "./format";

const REIMBURSED_TYPES: Record<string, string> = {
  salary: "Salary",
  accommodation: "Accommodation",
  bus_expense: "Bus",
  budget_line_item: "Budget line",
};
const deduction = (v: number) => (toPence(v) > 0 ? `-${money(v)}` : "-");
const LINKS_EXPIRE = (what: string) =>
  `Note: ${what} links expire 21 days from export. Re-export the budget to renew links.`;

export const incomeSchedule: BudgetPdfSection = (c) => {
  const { p, d } = c;
  if (d.incomes.length === 0) return;
  const s = d.summary;
  p.band("Income Schedule", C.green);
  p.boxes(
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
  incomeDetails(c);
  deductionsBreakdown(c);
};

function incomeDetails({ p, d, links }: BudgetPdfContext) {
  const s = d.summary;
  const { agentG, agentP, whtG, whtP } = deductionTotals(d);
  p.bar("Income Details", C.green);
  const anyForeign = d.incomes.some((i) => i.foreign);
  const withP = s.income.potentialGross > 0;
  const settle = d.incomes.map((i) =>
    i.row.settlement_url ? links.get(String(i.row.settlement_url)) : undefined,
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
  p.grid(head, body, {
    fontSize: 6.5,
    headSize: 5.5,
    boldLast: true,
    links: linkCells,
  });
  if (anyLink) p.line(LINKS_EXPIRE("Settlement"), C.muted, 7);
  if (anyForeign) {
    const rates = new Map<string, number>();
    for (const i of d.incomes)
      if (i.foreign)
        rates.set(String(i.row.currency), num(i.row.exchange_rate_to_gbp));
    p.line(
      `EXCHANGE RATES USED: ${[...rates].map(([c, r]) => `1 ${c} = £${r.toFixed(4)}`).join("   |   ")}`,
      C.text,
      7,
    );
  }
}

function deductionsBreakdown({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  const { agentG, agentP, whtG, whtP } = deductionTotals(d);
  const withP = s.income.potentialGross > 0;
  const withDeduction = d.incomes.filter(
    (i) => toPence(i.agentG + i.agentP + i.whtG + i.whtP) > 0,
  );
  if (withDeduction.length === 0) return;
  p.bar("Deductions Breakdown", C.red);
  p.grid(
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
  p.line(
    `NET GUARANTEED INCOME (after deductions): ${money(s.income.guaranteedNet)}`,
    C.text,
    9,
  );
  p.line(
    `Guaranteed gross ${money(s.income.guaranteedGross)} - agent ${money(agentG)} - WHT ${money(whtG)}`,
  );
  if (withP) {
    p.line(
      `NET POTENTIAL INCOME (after deductions): ${money(s.income.potentialNet)}`,
      C.text,
      9,
    );
    p.line(
      `Potential gross ${money(s.income.potentialGross)} - agent ${money(agentP)} - WHT ${money(whtP)}`,
    );
  }
}

export const funding: BudgetPdfSection = (c) => {
  if (!hasFunding(c.d)) return;
  c.p.band("Funding");
  fundingSources(c);
  owedToBand(c);
};

function fundingSources({ p, d }: BudgetPdfContext) {
  p.bar("Funding Sources", C.light);
  const sources = d.input.fundingSources ?? [];
  if (sources.length === 0) {
    p.line("Allocations exist but no funding sources defined.");
    return;
  }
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
  p.grid(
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
    sources.map((f) => {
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

function owedToBand({ p, d }: BudgetPdfContext) {
  const raw = d.input.lines;
  const owed = reimbursementItems(
    [
      ["salary", raw.salaries ?? []],
      ["accommodation", raw.accommodations ?? []],
      ["bus_expense", raw.busExpenses ?? []],
      ["budget_line_item", raw.budgetLineItems ?? []],
    ],
    (d.input.fundingSources ?? []).map((f) => ({
      id: String(f.id),
      name: f.name,
    })),
  );
  if (owed.length === 0) return;
  p.bar("Reimbursements due to band", C.light);
  const sumOf = (paid: boolean) =>
    fromPence(
      owed
        .filter((i) => i.paid === paid)
        .reduce((n, i) => n + toPence(i.amount), 0),
    );
  const due = sumOf(false);
  const paid = sumOf(true);
  p.grid(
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

/** Cash of different currencies is never summed under one sign. */
export const cashTracker: BudgetPdfSection = ({ p, d }) => {
  p.band("Cash Tracker");
  const startCash = num(d.tour.starting_cash);
  const cashGbp = d.cashByCurrency.find(([c]) => c === "GBP")?.[1] ?? 0;
  const otherCash = d.cashByCurrency.filter(([c]) => c !== "GBP");
  p.boxes([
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
  const { pdf, margin: M } = p;
  p.room(26);
  pdf.setDrawColor(...C.green);
  pdf.setLineWidth(0.8);
  pdf.rect(M, p.y, p.width - 2 * M, 20, "S");
  pdf.setLineWidth(0.2);
  p.font(8, "bold", C.muted);
  pdf.text("CASH ON HAND", M + 4, p.y + 6);
  p.font(18, "bold", C.green);
  const onHand = fromPence(
    toPence(startCash) + toPence(cashGbp) - toPence(d.cashExpenses),
  );
  pdf.text(
    [money(onHand), ...otherCash.map(([c, v]) => docCurrency(c, v))].join(
      "  +  ",
    ),
    M + 4,
    p.y + 15,
  );
  p.y += 25;
  p.bar("Cash Log (Income)");
  if (d.cashEntries.length === 0) {
    p.line("No cash entries recorded");
    return;
  }
  p.grid(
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
    { cellHook: BudgetPage.boldFrom(d.cashEntries.length) },
  );
};

export const expenseTracker: BudgetPdfSection = ({ p, d, links }) => {
  p.band("Expense Tracker");
  p.boxes(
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
  p.bar("All Expenses");
  if (d.expenses.length === 0) {
    p.line("No expenses recorded");
    return;
  }
  const linkCells = new Map<string, string>();
  const body = d.expenses.map((e, n) => {
    const r = e.row;
    const pay =
      r.payment_method === "other"
        ? String(r.custom_payment_method || "Other")
        : spaced(r.payment_method);
    const signed = r.receipt_url ? links.get(String(r.receipt_url)) : undefined;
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
  p.grid(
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
    { fontSize: 7, boldLast: true, links: linkCells },
  );
  if (linkCells.size > 0) p.line(LINKS_EXPIRE("Receipt"), C.muted, 7);
};

export const routing: BudgetPdfSection = ({ p, d, includeRouting }) => {
  if (!includeRouting || tourDayCount(d) === null) return;
  p.pdf.addPage();
  p.y = p.margin;
  p.font(14, "bold", C.primary);
  p.pdf.text("Routing", p.margin, p.y + 5);
  p.y += 10;
  const byDate = new Map(
    (d.input.tourDates ?? []).map((t) => [
      String(t.date ?? "").slice(0, 10),
      t,
    ]),
  );
  p.grid(
    ["#", "Date", "Venue", "Location", "Day Type"],
    calendarDates(d.tour.start_date, d.tour.end_date).map((day, n) => {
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
};
