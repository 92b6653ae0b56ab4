import { useCallback } from "react";
import { useSearchParams } from "react-router";
import { formatAmount, PublicShareStatus, usePublicShare } from "../../kit";
import { callFunction } from "../functionCall";
import { formatGbp, formatVariance } from "../../money";
import { shareView, type SharedBudget, type ShareView } from "../shareView";

const money = (currency: unknown, amount: unknown) => {
  const code = String(currency || "GBP");
  return code === "GBP" ? formatGbp(amount) : `${code} ${formatAmount(amount)}`;
};

/**
 * A share link's page, open to anyone holding the link: the budget read-only, as the link's
 * options allow. The server checks the token, its expiry and revocation and the password.
 */
export default function BudgetShare() {
  const [params] = useSearchParams();
  const token = params.get("token") ?? "";
  const read = useCallback(
    async (password: string) => {
      const answer = await callFunction("budget-share", {
        token,
        password: password || undefined,
      });
      const options = (answer.options ?? {}) as Record<string, unknown>;
      return {
        view: shareView((answer.budget ?? {}) as SharedBudget, options),
        locked: answer.is_locked === true,
      };
    },
    [token],
  );
  const { state, open } = usePublicShare(token, read);

  // Recipients open the link outside the application's frame and its theme, so the page sets
  // its own light document colours instead of inheriting the start-up dark background.
  return (
    <div className="min-h-screen bg-slate-50 text-slate-900">
      <main className="mx-auto flex max-w-5xl flex-col gap-6 p-4">
        <PublicShareStatus
          state={state}
          loadingText="Loading budget…"
          passwordTitle="This budget is password protected"
          submitText="Open budget"
          onPassword={open}
        />
        {state.kind === "shown" && (
          <SharedBudgetView
            view={state.value.view}
            locked={state.value.locked}
          />
        )}
      </main>
    </div>
  );
}

function SharedBudgetView({
  view,
  locked,
}: {
  view: ShareView;
  locked: boolean;
}) {
  const { summary, showActuals } = view;
  const figure = (label: string, value: number) => (
    <div className="rounded border p-3">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="text-lg font-semibold">{formatGbp(value)}</div>
    </div>
  );
  return (
    <>
      <header>
        <h1 className="text-2xl font-bold">
          {view.tourName || "Tour"} - Budget
        </h1>
        <p className="text-sm text-muted-foreground">
          {[view.artistName, view.scenarioName].filter(Boolean).join(" · ")}
        </p>
        <p className="text-xs text-muted-foreground">
          {locked
            ? "Read-only copy of the budget as it was when this link was made."
            : "Read-only view of the live budget."}
        </p>
      </header>
      <section
        aria-label="Totals"
        className="grid grid-cols-2 gap-2 md:grid-cols-4"
      >
        {figure("Guaranteed Income (Net)", summary.income.guaranteedNet)}
        {figure("Total Expenses", summary.totalExpenses)}
        {figure("Guaranteed Profit", summary.guaranteed.gross)}
        {showActuals && figure("Actual Spend", summary.spent)}
      </section>
      {view.sections.map((s) => (
        <section
          key={s.key}
          aria-label={s.title}
          className="flex flex-col gap-1"
        >
          <h2 className="text-lg font-semibold">{s.title}</h2>
          <table className="w-full text-sm">
            <thead>
              <tr className="text-left text-muted-foreground">
                <th>Item</th>
                <th className="text-right">Budgeted</th>
                {showActuals && <th className="text-right">Actual</th>}
                {showActuals && <th className="text-right">Variance</th>}
              </tr>
            </thead>
            <tbody>
              {s.lines.map((l) => (
                <tr key={l.id} data-testid="shared-line" className="border-t">
                  <td>
                    {l.description}
                    {l.detail && (
                      <span className="block text-xs text-muted-foreground">
                        {l.detail}
                      </span>
                    )}
                  </td>
                  <td className="text-right">{formatGbp(l.budgeted)}</td>
                  {showActuals && (
                    <td className="text-right">{formatGbp(l.actual)}</td>
                  )}
                  {showActuals && (
                    <td className="text-right">
                      {formatVariance(l.budgeted - l.actual)}
                    </td>
                  )}
                </tr>
              ))}
              <tr className="border-t font-semibold">
                <td>Total</td>
                <td className="text-right">{formatGbp(s.budgeted)}</td>
                {showActuals && (
                  <td className="text-right">{formatGbp(s.actual)}</td>
                )}
                {showActuals && (
                  <td className="text-right">
                    {formatVariance(s.budgeted - s.actual)}
                  </td>
                )}
              </tr>
            </tbody>
          </table>
        </section>
      ))}
      <section aria-label="Summary" className="flex flex-col gap-1 text-sm">
        <h2 className="text-lg font-semibold">Summary</h2>
        <div>Subtotal {formatGbp(summary.subtotal)}</div>
        <div>Contingency {formatGbp(summary.contingency)}</div>
        <div>Total Expenses {formatGbp(summary.totalExpenses)}</div>
      </section>
      {view.incomes.length > 0 && (
        <section aria-label="Income" className="flex flex-col gap-1">
          <h2 className="text-lg font-semibold">Income</h2>
          <table className="w-full text-sm">
            <tbody>
              {view.incomes.map((i) => (
                <tr key={String(i.id)} className="border-t">
                  <td>{String(i.description ?? "")}</td>
                  <td>{String(i.date ?? "")}</td>
                  <td className="text-right">
                    {formatGbp(i.net_income_gbp ?? i.amount_gbp ?? i.amount)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {view.expenses && (
        <section aria-label="Expenses" className="flex flex-col gap-1">
          <h2 className="text-lg font-semibold">Expenses</h2>
          <table className="w-full text-sm">
            <tbody>
              {view.expenses.map((e) => (
                <tr key={String(e.id)} className="border-t">
                  <td>{String(e.expense_date ?? "")}</td>
                  <td>{String(e.description ?? "")}</td>
                  <td className="text-right">{money(e.currency, e.amount)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      )}
      {view.cash && (
        <section
          aria-label="Cash tracker"
          className="flex flex-col gap-1 text-sm"
        >
          <h2 className="text-lg font-semibold">Cash tracker</h2>
          <div>Starting cash {formatGbp(view.cash.startingCash)}</div>
          {view.cash.byCurrency.map(([currency, total]) => (
            <div key={currency}>
              Cash entries ({currency}) {money(currency, total)}
            </div>
          ))}
        </section>
      )}
      <footer className="border-t pt-2 text-xs text-muted-foreground">
        Generated from Quelvar Suite
      </footer>
    </>
  );
}
