import { useEffect, useState, type ReactNode } from "react";
import { Button, Card, Textarea } from "../../kit";
import type { BudgetSummary } from "../summary";
import type { BudgetSettings } from "../settings";
import { formatGbp, formatVariance, num } from "../../money";

const COMMISSION_CHOICES = [0, 5, 10, 15, 20];
const VIEW_LABELS = {
  guaranteed: ["Guaranteed net income", "Budgeted expenses"],
  potential: ["Projected net income", "Budgeted expenses"],
  actual: ["Net income received", "Actual expenses"],
} as const;

const diff = (v: number) =>
  v >= 0 ? `+${formatGbp(v)}` : `£-${formatGbp(-v).slice(1)}`;

export function SummaryTab({
  summary,
  settings,
  canEdit,
  onSaveSettings,
  onShare,
  slots = {},
}: {
  summary: BudgetSummary;
  settings: BudgetSettings;
  canEdit: boolean;
  onSaveSettings: (change: Partial<BudgetSettings>) => void;
  onShare: () => void;
  /** The panels other modules draw, each at its place in the tab's order. */
  slots?: Partial<
    Record<"snapshot" | "reimbursements" | "cards" | "exports", ReactNode>
  >;
}) {
  const [view, setView] = useState<"guaranteed" | "potential" | "actual">(
    "actual",
  );
  const [notes, setNotes] = useState(settings.notes);
  const [contingencyText, setContingencyText] = useState(
    String(settings.contingencyValue),
  );
  useEffect(() => setNotes(settings.notes), [settings.notes]);
  useEffect(
    () => setContingencyText(String(settings.contingencyValue)),
    [settings.contingencyValue],
  );
  const profit = summary[view];
  const pct = settings.commissionPct;
  const [incomeLabel, expenseLabel] = VIEW_LABELS[view];

  return (
    <div className="flex flex-col gap-4" data-testid="budget-summary-tab">
      {slots.snapshot}
      {slots.reimbursements}
      <Card className="p-4">
        <h3 className="font-semibold">Budget Notes</h3>
        <Textarea
          placeholder="Add notes about this budget..."
          readOnly={!canEdit}
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
          onBlur={() => notes !== settings.notes && onSaveSettings({ notes })}
        />
      </Card>
      <Card className="p-4">
        <h3 className="font-semibold">Profit Summary</h3>
        <div className="my-2 flex gap-2">
          {(["guaranteed", "potential", "actual"] as const).map((v) => (
            <Button
              key={v}
              size="sm"
              variant={view === v ? "default" : "outline"}
              onClick={() => setView(v)}
            >
              {v === "guaranteed"
                ? "Guaranteed"
                : v === "potential"
                  ? "Potential"
                  : "Actual"}
            </Button>
          ))}
        </div>
        <div className="grid grid-cols-3 gap-2 text-sm">
          <div>
            <div>Gross Profit</div>
            <strong data-testid="gross-profit">
              {formatGbp(profit.gross)}
            </strong>
            <div className="text-muted-foreground">
              {incomeLabel} − {expenseLabel.toLowerCase()}
            </div>
          </div>
          <div>
            <div>Mgmt Comms{pct > 0 ? ` (${pct}%)` : ""}</div>
            <strong>
              {profit.commission > 0 ? "−" : ""}
              {formatGbp(profit.commission)}
            </strong>
            <div className="text-muted-foreground">
              {pct > 0
                ? "Calculated on gross profit"
                : "Set % in Settings below"}
            </div>
          </div>
          <div>
            <div>Net Profit</div>
            <strong data-testid="net-profit">{formatGbp(profit.net)}</strong>
            <div className="text-muted-foreground">
              After management commission
            </div>
          </div>
        </div>
      </Card>
      {slots.cards}
      <Card className="p-4">
        <h3 className="font-semibold">Budget Breakdown</h3>
        <table className="w-full text-sm" data-testid="budget-breakdown">
          <thead>
            <tr>
              <th className="text-left">Category</th>
              <th>Budgeted</th>
              <th>Actual</th>
              <th>Variance</th>
            </tr>
          </thead>
          <tbody>
            {summary.rows.map((r) => (
              <tr key={r.key}>
                <td>{r.label}</td>
                <td>{formatGbp(r.budgeted)}</td>
                <td>{formatGbp(r.actual)}</td>
                <td
                  className={
                    r.variance >= 0 ? "text-green-600" : "text-red-600"
                  }
                >
                  {r.variance >= 0
                    ? formatVariance(r.variance)
                    : formatGbp(-r.variance)}
                </td>
              </tr>
            ))}
            <tr data-testid="row-subtotal">
              <td>Subtotal</td>
              <td>{formatGbp(summary.subtotal)}</td>
              <td>{formatGbp(summary.spent)}</td>
              <td>{diff(summary.subtotal - summary.spent)}</td>
            </tr>
            <tr data-testid="row-contingency">
              <td>
                Contingency{" "}
                <select
                  aria-label="Contingency type"
                  disabled={!canEdit}
                  value={settings.contingencyType}
                  onChange={(e) => {
                    const type = e.target
                      .value as BudgetSettings["contingencyType"];
                    onSaveSettings(
                      type === "none"
                        ? { contingencyType: "none", contingencyValue: 0 }
                        : {
                            contingencyType: type,
                            contingencyValue: settings.contingencyValue,
                          },
                    );
                  }}
                >
                  <option value="none">None</option>
                  <option value="percentage">Percentage</option>
                  <option value="fixed">Fixed Amount</option>
                </select>
                {settings.contingencyType !== "none" && (
                  <>
                    {settings.contingencyType === "fixed" && " £"}
                    <input
                      aria-label="Contingency value"
                      className="w-20 border"
                      readOnly={!canEdit}
                      placeholder={
                        settings.contingencyType === "percentage"
                          ? "10"
                          : "1000"
                      }
                      value={contingencyText}
                      onChange={(e) => setContingencyText(e.target.value)}
                      onBlur={() =>
                        onSaveSettings({
                          contingencyType: settings.contingencyType,
                          contingencyValue: num(contingencyText),
                        })
                      }
                    />
                    {settings.contingencyType === "percentage" && "%"}
                  </>
                )}
              </td>
              <td>{formatGbp(summary.contingency)}</td>
              <td>—</td>
              <td>—</td>
            </tr>
            <tr data-testid="row-total">
              <td>Total Expenses</td>
              <td>{formatGbp(summary.totalExpenses)}</td>
              <td>{formatGbp(summary.spent)}</td>
              <td>{diff(summary.totalExpenses - summary.spent)}</td>
            </tr>
          </tbody>
        </table>
      </Card>
      <Card className="p-4">
        <h3 className="font-semibold">Management Commission</h3>
        <select
          aria-label="Management commission"
          disabled={!canEdit}
          value={String(pct)}
          onChange={(e) =>
            onSaveSettings({ commissionPct: Number(e.target.value) })
          }
        >
          {COMMISSION_CHOICES.map((c) => (
            <option key={c} value={c}>
              {c}%
            </option>
          ))}
        </select>
        {pct > 0 ? (
          <div className="text-sm">
            On Guaranteed P/L {formatGbp(summary.guaranteed.commission)} · On
            Potential P/L {formatGbp(summary.potential.commission)} · On Actual
            P/L {formatGbp(summary.actual.commission)}
          </div>
        ) : (
          <div className="text-sm">No commission set</div>
        )}
      </Card>
      <div>
        <Button
          variant="outline"
          title="For agents, promoters, management — updates as the budget changes"
          onClick={onShare}
        >
          Share live link
        </Button>
      </div>
      {slots.exports}
    </div>
  );
}
