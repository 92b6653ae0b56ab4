// The one reading of an income record that every budget screen and document shares.
import { fromPence, num, toPence } from "../money";

export type IncomeRow = Record<string, unknown>;

export interface IncomeFigures {
  guaranteedGross: number;
  potentialGross: number;
  guaranteedNet: number;
  potentialNet: number;
}

/**
 * A record with any guaranteed/potential figure above 0 is new-style: its gross and net figures
 * are read as they are, except that one without net fields (neither guaranteed nor potential
 * net above 0) counts its `net_income_gbp` as guaranteed net, so the header and the summary
 * agree. An older record counts `amount_gbp` as gross and `net_income_gbp` (else `amount_gbp`)
 * as net.
 */
export function incomeFigures(income: IncomeRow): IncomeFigures {
  const gGross = num(income.guaranteed_amount_gbp);
  const pGross = num(income.potential_amount_gbp);
  const gNet = num(income.guaranteed_net_gbp);
  const pNet = num(income.potential_net_gbp);
  if (gGross > 0 || pGross > 0 || gNet > 0 || pNet > 0) {
    const hasNet = gNet > 0 || pNet > 0;
    return {
      guaranteedGross: gGross,
      potentialGross: pGross,
      guaranteedNet: hasNet ? gNet : num(income.net_income_gbp),
      potentialNet: pNet,
    };
  }
  const gross = num(income.amount_gbp);
  const net = num(income.net_income_gbp);
  return {
    guaranteedGross: gross,
    potentialGross: 0,
    guaranteedNet: net !== 0 ? net : gross,
    potentialNet: 0,
  };
}

export interface IncomeTotals extends IncomeFigures {
  projectedNet: number;
  received: number;
  actualAgentCommission: number;
  actualWht: number;
  /** Σ `amount_gbp` (else `amount`), the documents' gross income. */
  grossIncome: number;
  taxWithheld: number;
}

export function sumIncomes(incomes: readonly IncomeRow[]): IncomeTotals {
  const p = {
    gg: 0,
    pg: 0,
    gn: 0,
    pn: 0,
    rec: 0,
    agent: 0,
    wht: 0,
    gross: 0,
    tax: 0,
  };
  for (const i of incomes) {
    const f = incomeFigures(i);
    p.gg += toPence(f.guaranteedGross);
    p.pg += toPence(f.potentialGross);
    p.gn += toPence(f.guaranteedNet);
    p.pn += toPence(f.potentialNet);
    p.rec += toPence(i.actual_received_gbp);
    p.agent += toPence(i.actual_agent_commission_gbp);
    p.wht += toPence(i.actual_wht_gbp);
    p.gross += toPence(
      i.amount_gbp !== null && i.amount_gbp !== undefined
        ? i.amount_gbp
        : i.amount,
    );
    p.tax += toPence(i.withholding_tax_amount_gbp);
  }
  return {
    guaranteedGross: fromPence(p.gg),
    potentialGross: fromPence(p.pg),
    guaranteedNet: fromPence(p.gn),
    potentialNet: fromPence(p.pn),
    projectedNet: fromPence(p.gn + p.pn),
    received: fromPence(p.rec),
    actualAgentCommission: fromPence(p.agent),
    actualWht: fromPence(p.wht),
    grossIncome: fromPence(p.gross),
    taxWithheld: fromPence(p.tax),
  };
}

/**
 * The incomes a new budget starts with: one per show date, sharing the tour's expected income.
 * The share is kept to the penny, the odd pennies going to the first dates, so the incomes add
 * up to exactly the expected income.
 */
export function autoIncomesFromDates(
  tour: IncomeRow & { id: string },
  dates: readonly IncomeRow[],
): IncomeRow[] {
  if (dates.length === 0) return [];
  const total = toPence(tour.expected_income_gbp);
  const base = Math.trunc(total / dates.length);
  const odd = total - base * dates.length;
  return dates.map((d, index) => {
    const amount = fromPence(
      base + (index < Math.abs(odd) ? Math.sign(odd) : 0),
    );
    const city = String(d.city ?? "");
    return {
      tour_id: tour.id,
      scenario_id: null,
      description: `${String(d.name ?? "")} - ${city}`,
      date: d.date ?? null,
      amount,
      currency: String(tour.budget_currency ?? "") || "GBP",
      exchange_rate_to_gbp: 1,
      amount_gbp: amount,
      country: String(d.country ?? "") || String(tour.home_country ?? ""),
      withholding_tax_rate: 0,
      withholding_tax_amount_gbp: 0,
      net_income_gbp: amount,
      location: city,
      agent_commission_rate: 0,
      agent_commission_amount_gbp: 0,
      buyout_amount: 0,
      buyout_amount_gbp: 0,
      buyout_commissioned: false,
      deal_notes: "Auto-generated from existing venues",
    };
  });
}
