import { formatGbp } from "../../money";
import type { DetailFigures, SummaryRow } from "../tourDetail";

const COMMISSIONS = [0, 10, 15, 20, 25];

/** Tour detail's "Budget Summary" table: budgeted against actual per category, then the result. */
export function DetailSummary({
  rows,
  figures,
  commissionPercent,
  canEdit,
  onCommission,
}: {
  rows: SummaryRow[];
  figures: DetailFigures;
  commissionPercent: number;
  canEdit: boolean;
  onCommission: (percent: number) => void;
}) {
  const profit = figures.profitBeforeCommission;
  const variance = (v: number) => (
    <td
      className={`p-2 text-right ${v >= 0 ? "text-green-600" : "text-red-600"}`}
    >
      {formatGbp(Math.abs(v))}
    </td>
  );
  return (
    <table className="w-full text-sm" data-testid="budget-summary">
      <thead>
        <tr className="border-b text-left">
          <th className="p-2">Category</th>
          <th className="p-2 text-right">Budgeted</th>
          <th className="p-2 text-right">Actual</th>
          <th className="p-2 text-right">Variance</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.label} className="border-b">
            <td className="p-2">{r.label}</td>
            <td className="p-2 text-right">{formatGbp(r.budgeted)}</td>
            <td className="p-2 text-right">{formatGbp(r.actual)}</td>
            {variance(r.variance)}
          </tr>
        ))}
        <tr className="border-b font-semibold">
          <td className="p-2" colSpan={3}>
            PROJECTED PROFIT/LOSS (before mgmt commission)
          </td>
          <td className="p-2 text-right">{formatGbp(Math.abs(profit))}</td>
        </tr>
        {profit > 0 ? (
          <>
            <tr className="border-b">
              <td className="p-2" colSpan={2}>
                Management Commission{" "}
                <select
                  aria-label="Management commission"
                  disabled={!canEdit}
                  className="ml-2 rounded border px-1"
                  value={String(commissionPercent)}
                  onChange={(e) => onCommission(Number(e.target.value))}
                >
                  {COMMISSIONS.map((c) => (
                    <option key={c} value={c}>
                      {c}%
                    </option>
                  ))}
                </select>
              </td>
              <td className="p-2 text-right" colSpan={2}>
                -{formatGbp(figures.commission)}
              </td>
            </tr>
            <tr className="font-bold">
              <td className="p-2" colSpan={3}>
                NET PROJECTED PROFIT
              </td>
              <td className="p-2 text-right" data-testid="net-projected">
                {formatGbp(figures.projected)}
              </td>
            </tr>
          </>
        ) : (
          <tr className="font-bold">
            <td className="p-2" colSpan={3}>
              NET PROJECTED LOSS
            </td>
            <td className="p-2 text-right" data-testid="net-projected">
              {formatGbp(Math.abs(figures.projected))}
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}
