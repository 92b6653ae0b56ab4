import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Badge, Button, Card, useConfirm } from "../../kit";
import { api } from "../../sync";
import type { Row } from "../data";
import { incomeFigures } from "../income";
import { addMoney, formatGbp, num } from "../../money";
import { IncomeActualEditor } from "./IncomeActualEditor";
import { IncomeCheckPanel } from "./IncomeCheckPanel";
import { IncomeForm } from "./IncomeForm";
import { SettlementChip } from "./SettlementChip";

function dealMoney(amount: number, code: string): string {
  try {
    return new Intl.NumberFormat("en-US", {
      style: "currency",
      currency: code,
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
    }).format(amount);
  } catch {
    return `${amount} ${code}`;
  }
}

function showDate(value: unknown): string {
  const d = new Date(`${String(value ?? "")}T00:00:00`);
  return Number.isNaN(d.getTime())
    ? ""
    : d.toLocaleDateString("en-US", {
        month: "short",
        day: "numeric",
        year: "numeric",
      });
}

function Figure({
  label,
  children,
}: {
  label: string;
  children: React.ReactNode;
}) {
  return (
    <div className="flex flex-col">
      <span className="text-xs text-muted-foreground">{label}</span>
      {children}
    </div>
  );
}

function IncomeCard({
  income,
  canEdit,
  onEdit,
  onDelete,
  onUpdate,
}: {
  income: Row;
  canEdit: boolean;
  onEdit: () => void;
  onDelete: () => void;
  onUpdate?: (changes: Record<string, unknown>) => Promise<unknown>;
}) {
  const f = incomeFigures(income);
  const code = String(income.currency ?? "GBP");
  const rate = num(income.exchange_rate_to_gbp);
  const dealTotal =
    num(income.guaranteed_amount) + num(income.potential_amount);
  const received = num(income.actual_received_gbp);
  const paidIn = String(income.actual_received_currency ?? "");
  const agent = num(income.actual_agent_commission_gbp);
  const wht = num(income.actual_wht_gbp);
  const headline = f.guaranteedNet > 0 ? f.guaranteedNet : f.potentialNet;
  const netReceived = addMoney(received, -agent, -wht);
  const vsBudget = addMoney(netReceived, -headline);
  return (
    <Card className="flex flex-col gap-2 p-3 text-sm" data-testid="income-row">
      <div className="flex items-start justify-between gap-2">
        <div className="flex flex-wrap items-center gap-2">
          <span>💰</span>
          <span className="font-medium">
            {String(income.description ?? "")}
          </span>
          {f.guaranteedNet > 0 || f.guaranteedGross > 0 ? (
            <Badge>Guaranteed</Badge>
          ) : null}
          {f.potentialNet > 0 || f.potentialGross > 0 ? (
            <Badge variant="outline">Potential</Badge>
          ) : null}
          <span className="text-muted-foreground">{showDate(income.date)}</span>
          {income.location ? <span>{String(income.location)}</span> : null}
          {income.country ? (
            <Badge variant="outline">{String(income.country)}</Badge>
          ) : null}
          {code !== "GBP" && rate > 0 && rate !== 1 && (
            <span className="text-muted-foreground">
              · {dealMoney(dealTotal, code)} @ {rate.toFixed(4)}
              {income.exchange_rate_is_custom === true && " (custom)"}
            </span>
          )}
          <SettlementChip
            income={income}
            canEdit={canEdit}
            onUpdate={onUpdate}
          />
        </div>
        {canEdit && (
          <div className="flex gap-1">
            <Button size="sm" variant="ghost" onClick={onEdit}>
              Edit
            </Button>
            <Button size="sm" variant="ghost" onClick={onDelete}>
              Delete
            </Button>
          </div>
        )}
      </div>
      <div className="grid grid-cols-5 gap-2">
        <Figure
          label={
            f.guaranteedNet <= 0 && f.potentialNet > 0
              ? "Potential"
              : "Guaranteed"
          }
        >
          {headline > 0 ? (
            <span>
              {formatGbp(headline)} net
              {f.guaranteedNet > 0 && f.potentialNet > 0 && (
                <span className="block text-xs text-muted-foreground">
                  +{formatGbp(f.potentialNet)} potential
                </span>
              )}
            </span>
          ) : (
            "—"
          )}
        </Figure>
        <Figure label="Received">
          <IncomeActualEditor
            income={income}
            kind="actual_received"
            onSave={onUpdate}
          />
          {paidIn !== "" && paidIn !== "GBP" && (
            <span className="text-xs text-muted-foreground">
              from {dealMoney(num(income.actual_received_local), paidIn)} @{" "}
              {num(income.actual_received_rate).toFixed(4)}
            </span>
          )}
        </Figure>
        <Figure label="Agent Comm">
          {num(income.agent_commission_amount_gbp) > 0 ? (
            <span>
              <IncomeActualEditor
                income={income}
                kind="actual_agent_commission"
                onSave={onUpdate}
              />
              <span className="block text-xs text-muted-foreground">
                budgeted {formatGbp(income.agent_commission_amount_gbp)} (
                {num(income.agent_commission_rate)}%)
              </span>
            </span>
          ) : (
            "—"
          )}
        </Figure>
        <Figure label="WHT">
          {num(income.withholding_tax_amount_gbp) > 0 ? (
            <span>
              <IncomeActualEditor
                income={income}
                kind="actual_wht"
                onSave={onUpdate}
              />
              <span className="block text-xs text-muted-foreground">
                budgeted {formatGbp(income.withholding_tax_amount_gbp)} (
                {num(income.withholding_tax_rate)}%)
              </span>
            </span>
          ) : (
            "—"
          )}
        </Figure>
        <Figure label="Net Received">
          {received === 0 && agent === 0 && wht === 0 ? (
            "—"
          ) : (
            <span>
              {formatGbp(netReceived)}
              <span className="block text-xs text-muted-foreground">
                {vsBudget < 0 ? "−" : "+"}
                {formatGbp(Math.abs(vsBudget))} vs budget
              </span>
            </span>
          )}
        </Figure>
      </div>
    </Card>
  );
}

/** The scenario's incomes, newest first, with the deal form that adds and edits them. */
export function IncomeTab({
  tourId,
  scenarioId,
  incomes,
  canEdit,
  budgetCurrency,
  isAdmin = false,
}: {
  tourId: string;
  scenarioId: string | null;
  incomes: Row[];
  canEdit: boolean;
  budgetCurrency: string;
  /** Application administrators also see the income check. */
  isAdmin?: boolean;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [form, setForm] = useState<{ editing: Row | null } | null>(null);
  const sorted = [...incomes].sort((a, b) =>
    String(b.date ?? "").localeCompare(String(a.date ?? "")),
  );
  const refresh = () => qc.invalidateQueries({ queryKey: ["incomes", tourId] });
  const save = async (record: Record<string, unknown>) => {
    // An edited legacy income joins the selected scenario too.
    const data = { ...record, scenario_id: scenarioId };
    if (form?.editing?.id)
      await api.entities.Income.update(String(form.editing.id), data);
    else await api.entities.Income.create({ tour_id: tourId, ...data });
    await refresh();
    setForm(null);
  };
  const remove = async (income: Row) => {
    const ok = await confirm({
      title: "Delete Income",
      message: "Delete this income entry?",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await api.entities.Income.delete(String(income.id));
    await refresh();
  };
  return (
    <div className="flex flex-col gap-2">
      {isAdmin && (
        <IncomeCheckPanel
          tourId={tourId}
          scenarioId={scenarioId}
          incomes={incomes}
        />
      )}
      <div className="flex items-center justify-between">
        <h3 className="font-semibold">Show Income</h3>
        {canEdit && !form && (
          <Button size="sm" onClick={() => setForm({ editing: null })}>
            Add Show Income
          </Button>
        )}
      </div>
      {form ? (
        <IncomeForm
          key={String(form.editing?.id ?? "new")}
          editing={form.editing}
          budgetCurrency={budgetCurrency}
          onSave={save}
          onCancel={() => setForm(null)}
        />
      ) : (
        sorted.map((i) => (
          <IncomeCard
            key={String(i.id)}
            income={i}
            canEdit={canEdit}
            onEdit={() => setForm({ editing: i })}
            onDelete={() => remove(i)}
            onUpdate={
              canEdit
                ? async (changes) => {
                    await api.entities.Income.update(String(i.id), changes);
                    await refresh();
                  }
                : undefined
            }
          />
        ))
      )}
    </div>
  );
}
