import type { Row } from "../data";
import { sumMoney } from "../../money";
import { versionAge, versionTitle } from "../versions";
import { Button } from "../../kit";

function totalsOf(snapshot: Record<string, Row[] | undefined> | undefined) {
  const s = snapshot ?? {};
  const income = sumMoney((s.income ?? []).map((r) => r.amount));
  const expenses = sumMoney(
    [
      "budget_items",
      "salary_line_items",
      "accommodation_line_items",
      "bus_expense_items",
    ].flatMap((k) => (s[k] ?? []).map((r) => r.total_cost)),
  );
  return { income, expenses, net: income - expenses };
}

/** The chosen version's totals and contents, with its delete and restore. */
export function VersionPreview({
  current,
  now,
  busy,
  removeOne,
  restore,
}: {
  current: Row;
  now: Date;
  busy: boolean;
  removeOne: (v: Row) => Promise<void>;
  restore: (v: Row) => Promise<void>;
}) {
  const currency =
    (current.snapshot as { scenario?: { currency?: string } } | undefined)
      ?.scenario?.currency || "GBP";
  const money = (n: number) =>
    Number.isFinite(n)
      ? new Intl.NumberFormat("en-GB", {
          style: "currency",
          currency,
          maximumFractionDigits: 0,
        }).format(n)
      : "—";
  const snap = current.snapshot as
    Record<string, Row[] | undefined> | undefined;
  const totals = totalsOf(snap);

  return (
    <div className="flex flex-col gap-2 text-sm">
      <div>
        {versionAge(new Date(String(current.created_at)), now)} ·{" "}
        {new Date(String(current.created_at)).toLocaleString("en-GB")}
      </div>
      <div className="font-semibold">{versionTitle(current)}</div>
      <div className="font-medium">Totals at this version</div>
      <div>Income {money(totals.income)}</div>
      <div>Expenses {money(totals.expenses)}</div>
      <div>Net {money(totals.net)}</div>
      <div className="font-medium">Contents</div>
      <div>Budget line items {snap?.budget_items?.length ?? 0}</div>
      <div>Salary items {snap?.salary_line_items?.length ?? 0}</div>
      <div>
        Accommodation items {snap?.accommodation_line_items?.length ?? 0}
      </div>
      <div>Bus expenses {snap?.bus_expense_items?.length ?? 0}</div>
      <div>Income entries {snap?.income?.length ?? 0}</div>
      <div className="flex gap-2">
        <Button variant="outline" onClick={() => removeOne(current)}>
          {" "}
          Delete
        </Button>
        <Button disabled={busy} onClick={() => restore(current)}>
          {busy ? "Restoring…" : " Restore this version"}
        </Button>
      </div>
    </div>
  );
}
