// The administrators' check that the income totals this screen adds up are the ones the server
// counts for the same scenario.
import { useState } from "react";
import { Button, Card } from "../../kit";
import type { Row } from "../data";
import { callFunction, messageOf } from "../functionCall";
import { formatGbp, samePence, sumMoney } from "../../money";

interface ServerTotals {
  totalGrossIncome?: number;
  totalNetIncome?: number;
  totalActualReceived?: number;
  debug?: unknown;
}

export function IncomeCheckPanel({
  tourId,
  scenarioId,
  incomes,
}: {
  tourId: string;
  scenarioId: string | null;
  incomes: Row[];
}) {
  const [open, setOpen] = useState(false);
  const [server, setServer] = useState<ServerTotals | null>(null);
  const [asked, setAsked] = useState(false);
  const gross = sumMoney(incomes.map((i) => i.amount_gbp));
  const net = sumMoney(incomes.map((i) => i.net_income_gbp));
  const actual = sumMoney(incomes.map((i) => i.actual_received_gbp));

  const toggle = () => {
    setOpen(!open);
    if (asked) return;
    setAsked(true);
    callFunction("calculateTourIncome", { tourId, scenarioId })
      .then((answer) => setServer(answer as ServerTotals))
      .catch((e: unknown) =>
        window.alert(`Failed to fetch debug data: ${messageOf(e)}`),
      );
  };

  return (
    <Card className="p-3 text-sm" data-testid="income-check">
      <button type="button" className="w-full text-left" onClick={toggle}>
        <div className="font-semibold">
          Income Calculation Debug (Admin Only)
        </div>
        <div className="text-xs text-muted-foreground">
          2 Jan 2026 canonical logic - Uses net_income_gbp for budgeting
        </div>
      </button>
      {open && (
        <div className="mt-2 flex flex-col gap-2">
          <div>
            <div>Tour ID: {tourId}</div>
            <div>Scenario ID: {scenarioId ?? "null (Default)"}</div>
            <div>Income Records: {incomes.length}</div>
          </div>
          <div>
            <div className="font-medium">Local Calculations (Component)</div>
            <div>Total Gross (amount_gbp): {formatGbp(gross)}</div>
            <div>Total Net (net_income_gbp): {formatGbp(net)}</div>
            <div>Total Actual (actual_received_gbp): {formatGbp(actual)}</div>
            <div>
              ✓ <b>Budgeted Income:</b> Uses net_income_gbp (post-tax,
              post-commission)
            </div>
          </div>
          {server && (
            <>
              <div>
                <div className="font-medium">Backend Validation</div>
                <div>
                  Backend Total Gross: {formatGbp(server.totalGrossIncome)}
                </div>
                <div>Backend Total Net: {formatGbp(server.totalNetIncome)}</div>
                <div>
                  Backend Total Actual: {formatGbp(server.totalActualReceived)}
                </div>
                <pre className="max-h-48 overflow-auto rounded bg-muted p-2 text-xs">
                  {JSON.stringify(server.debug, null, 2)}
                </pre>
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() =>
                    void navigator.clipboard
                      .writeText(JSON.stringify(server, null, 2))
                      .then(() =>
                        window.alert("Debug data copied to clipboard"),
                      )
                  }
                >
                  Copy
                </Button>
              </div>
              <div>
                <div className="font-medium">✓ Verification:</div>
                <div>
                  • Frontend and backend calculations match:{" "}
                  {samePence(net, server.totalNetIncome)
                    ? "✓ YES"
                    : "✗ NO - MISMATCH!"}
                </div>
                <div>• Using 2 Jan 2026 logic (net_income_gbp)</div>
                <div>• Formula: Gross - Tax - Commission + Buyout = Net</div>
              </div>
            </>
          )}
        </div>
      )}
    </Card>
  );
}
