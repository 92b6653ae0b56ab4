// "Push merch": the night's cash takings into the cash tracker and its revenue and deductions
// into the budget, at the show day's rates.
import { useEffect, useMemo, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button, Input, toast } from "../../kit";
import { createLogger } from "../../data/logger";
import {
  addMoney,
  BUDGET_CATEGORIES,
  loadScenarios,
  mulMoney,
  sumMoney,
  fetchFxRate,
  type FxRateResult,
} from "../../money";
import { money } from "../money";
import { merchKeys, merchRepo as repo } from "../data";
import type { Row } from "../inventory";
import type { CardProcessor } from "../settlement";
import {
  cashTag,
  pushLines,
  PUSH_PAYMENTS,
  sellerOfLabel,
  showTag,
  type Payment,
  type PushLine,
} from "../push";
import { MerchDialog, messageOf, selectClass } from "./ui";

const log = createLogger("MerchShow");

const NEW = "__new__";
const NONE = "__none__";

interface Choice {
  ticked: boolean;
  target: string;
  name: string;
  category: string;
  payment: Payment;
}

const LINE_ENTITY: Record<string, [string, string]> = {
  salaries: ["SalaryLineItem", "salary"],
  accommodation: ["AccommodationLineItem", "accommodation"],
  bus_expenses: ["BusExpenseLineItem", "bus_expense"],
};

export function PushDialog({
  open,
  onOpenChange,
  tour,
  tourDate,
  sales,
  concessions,
  sellerFees,
  cardProcessor,
  cashReceipts,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  tour: Row | null;
  tourDate: Row;
  sales: Row[];
  concessions: Row[];
  sellerFees: Row[];
  cardProcessor: CardProcessor | null;
  cashReceipts: Row[];
}) {
  const qc = useQueryClient();
  const lines = useMemo(
    () =>
      pushLines({
        sales,
        concessions,
        fees: sellerFees,
        cardProcessor,
        receipts: cashReceipts,
      }),
    [sales, concessions, sellerFees, cardProcessor, cashReceipts],
  );
  const [choices, setChoices] = useState<Record<string, Choice>>({});
  const [rates, setRates] = useState<Record<string, FxRateResult | null>>({});
  const [looking, setLooking] = useState(false);
  const [pushing, setPushing] = useState(false);
  const [existingLines, setExistingLines] = useState<Row[]>([]);
  const [cashEntries, setCashEntries] = useState<Row[]>([]);
  const [scenarioId, setScenarioId] = useState<string | null>(null);
  const tourId = String(tour?.id ?? "");
  const day = String(tourDate.date ?? "").slice(0, 10);

  useEffect(() => {
    if (!open) return;
    setChoices(
      Object.fromEntries(
        lines.map((l) => [
          l.key,
          {
            ticked: l.ticked,
            target: NEW,
            name: l.lineName,
            category: l.category,
            payment: l.payment,
          },
        ]),
      ),
    );
  }, [open, lines]);

  useEffect(() => {
    if (!open || !tourId) return;
    void (async () => {
      const scenarios = await loadScenarios(tourId).catch(() => [] as Row[]);
      const target =
        (scenarios.find((s) => s.is_default) ?? scenarios[0])?.id ?? null;
      setScenarioId(target ? String(target) : null);
      const all = (await repo("BudgetLineItem").filter({
        tour_id: tourId,
      })) as Row[];
      setExistingLines(
        all.filter((l) => !l.scenario_id || l.scenario_id === target),
      );
      setCashEntries(
        (await repo("CashEntry").filter(
          { tour_id: tourId },
          "-date",
          500,
        )) as Row[],
      );
    })();
  }, [open, tourId]);

  const foreign = useMemo(
    () => [
      ...new Set(
        lines
          .filter((l) => l.kind !== "cash" && l.currency !== "GBP")
          .map((l) => l.currency),
      ),
    ],
    [lines],
  );
  useEffect(() => {
    if (!open || foreign.length === 0) return;
    setLooking(true);
    void Promise.all(
      foreign.map(async (cur) => {
        try {
          return [
            cur,
            await fetchFxRate(cur, "GBP", day || undefined),
          ] as const;
        } catch (e) {
          log.warn(`[merch push] FX fetch failed for ${cur}:`, e);
          return [cur, null] as const;
        }
      }),
    ).then((r) => {
      setRates(Object.fromEntries(r));
      setLooking(false);
    });
  }, [open, foreign, day]);

  const rateOf = (cur: string) =>
    cur === "GBP" ? 1 : (rates[cur]?.rate ?? null);
  const gbpOf = (l: PushLine) => {
    const r = rateOf(l.currency);
    return r === null ? null : mulMoney(l.amount, r);
  };
  const set = (key: string, c: Partial<Choice>) =>
    setChoices({ ...choices, [key]: { ...choices[key]!, ...c } });
  const ticked = lines.filter((l) => choices[l.key]?.ticked);
  const budgetTicked = ticked.filter((l) => l.kind !== "cash");
  const missingRate = budgetTicked.some((l) => gbpOf(l) === null);
  // Summed in pence so the totals agree with the rows to the penny.
  const gbpSum = (kind: PushLine["kind"]) =>
    sumMoney(budgetTicked.filter((l) => l.kind === kind).map(gbpOf));
  const income = gbpSum("income");
  const expense = gbpSum("expense");
  const venue = String(tourDate.venue_name || tourDate.name || "");

  const push = async () => {
    setPushing(true);
    let wroteCash = false;
    let wroteBudget = false;
    try {
      if (!tourId || !tourDate.id) throw new Error("Missing tour / show id");
      const when = day || new Date().toISOString().slice(0, 10);
      const label = day
        ? new Intl.DateTimeFormat("en-GB", {
            day: "numeric",
            month: "short",
            year: "numeric",
            timeZone: "UTC",
          }).format(new Date(`${day}T00:00:00Z`))
        : "";
      for (const l of ticked.filter((x) => x.kind === "cash")) {
        const tag = cashTag(tourDate.id, l.currency);
        const description = `Merch — ${venue}${label ? `, ${label}` : ""} ${tag}`;
        const found = cashEntries.find((c) =>
          String(c.description ?? "").includes(tag),
        );
        const body = {
          amount: l.amount,
          currency: l.currency,
          description,
          date: when,
        };
        if (found) await repo("CashEntry").update(found.id, body);
        else
          await repo("CashEntry").create({
            tour_id: tourId,
            ...body,
            created_by: "merch_push",
          });
        wroteCash = true;
      }
      for (const l of budgetTicked.filter((x) => x.kind === "expense")) {
        const c = choices[l.key]!;
        if (c.target === NEW && !c.name.trim())
          throw new Error(
            `Give "${l.label}" a budget line name, or switch to unallocated.`,
          );
        if (
          c.target !== NEW &&
          c.target !== NONE &&
          !existingLines.some((x) => x.id === c.target)
        )
          throw new Error(
            `Pick an existing budget line for "${l.label}", or switch to a new line.`,
          );
      }
      const made = new Map<
        string,
        { id: string; type: string; category: string }
      >();
      const tag = showTag(tourDate);
      const incomeRows = budgetTicked.filter((l) => l.kind === "income");
      const expenseRows = budgetTicked.filter((l) => l.kind === "expense");
      for (const l of [...incomeRows, ...expenseRows]) {
        const gbp = gbpOf(l);
        if (gbp === null)
          throw new Error(`FX rate missing for ${l.currency} — can't push`);
        const rate = rateOf(l.currency)!;
        if (l.kind === "income") {
          await repo("Income").create({
            tour_id: tourId,
            description: `Merch · ${l.label} · ${venue}`,
            guaranteed_amount: l.amount,
            potential_amount: 0,
            guaranteed_amount_gbp: gbp,
            potential_amount_gbp: 0,
            currency: l.currency,
            date: when,
            location: venue,
            exchange_rate_to_gbp: rate,
            amount: l.amount,
            amount_gbp: gbp,
            income_status: "guaranteed",
            net_income_gbp: gbp,
            guaranteed_net_gbp: gbp,
            potential_net_gbp: 0,
            actual_received_gbp: gbp,
            notes: `Pushed from Merch module ${tag}`,
          });
          wroteBudget = true;
          continue;
        }
        const c = choices[l.key]!;
        let line: { id: string; type: string; category: string } | null = null;
        if (c.target !== NONE && c.target !== NEW) {
          const x = existingLines.find((e) => e.id === c.target)!;
          line = {
            id: x.id,
            type: "budget_line_item",
            category: String(x.category ?? "misc_expenses"),
          };
        } else if (c.target === NEW) {
          const key = `${c.name.trim().toLowerCase()}|${c.category}`;
          line = made.get(key) ?? null;
          if (!line) {
            const common = {
              tour_id: tourId,
              scenario_id: scenarioId,
              description: c.name.trim(),
              notes: `Auto-created from Merch push ${tag}`,
            };
            const [entity, type] = LINE_ENTITY[c.category] ?? [
              "BudgetLineItem",
              "budget_line_item",
            ];
            const extra =
              c.category === "salaries"
                ? {
                    crew_name: c.name.trim(),
                    role: "Merch seller",
                    show_day_rate: 0,
                    number_of_show_days: 1,
                    total_cost: 0,
                  }
                : c.category === "accommodation"
                  ? {
                      hotel_name: c.name.trim(),
                      location: "",
                      number_of_rooms: 1,
                      rate_per_room: 0,
                      total_cost: 0,
                    }
                  : c.category === "bus_expenses"
                    ? { expense_type: "other", total_cost: 0 }
                    : {
                        category: c.category,
                        quantity: 1,
                        unit_cost: 0,
                        total_cost: 0,
                      };
            const created = (await repo(entity).create({
              ...common,
              ...extra,
            })) as Row;
            line = { id: created.id, type, category: c.category };
            made.set(key, line);
          }
        }
        const vendor =
          l.vendorKind === "venue"
            ? venue || "Venue"
            : l.vendorKind === "processor"
              ? cardProcessor?.name || "Card processor"
              : sellerOfLabel(l.label);
        const exp = (await repo("Expense").create({
          tour_id: tourId,
          category: line?.category ?? "misc_expenses",
          description: `Merch · ${l.label} · ${venue}`,
          name: vendor,
          vendor,
          amount: gbp,
          currency: l.currency,
          exchange_rate_to_gbp: rate,
          expense_date: when,
          payment_method: c.payment === "deducted" ? "other" : c.payment,
          custom_payment_method:
            c.payment === "deducted" ? "Deducted at source" : null,
          notes: `Pushed from Merch module ${tag}`,
        })) as Row;
        if (line)
          await repo("BudgetAllocation").create({
            tour_id: tourId,
            expense_id: exp.id,
            budget_line_type: line.type,
            budget_line_id: line.id,
            allocated_amount: gbp,
          });
        wroteBudget = true;
      }
      if (budgetTicked.length)
        await repo("QuelvarTourDate").update(String(tourDate.id), {
          merch_pushed_to_budget_at: new Date().toISOString(),
        });
      await qc.invalidateQueries({
        queryKey: merchKeys.show(String(tourDate.id)),
      });
      await qc.invalidateQueries({ queryKey: ["road"] });
      await qc.invalidateQueries({ queryKey: ["budget"] });
      const where = [
        wroteCash ? "Cash Tracker" : "",
        wroteBudget ? "Budget" : "",
      ]
        .filter(Boolean)
        .join(" + ");
      toast({ title: where ? `Pushed to ${where}` : "Pushed" });
      onOpenChange(false);
    } catch (e) {
      toast({
        title: "Push failed",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setPushing(false);
    }
  };

  const group = (title: string, kind: PushLine["kind"]) => {
    const list = lines.filter((l) => l.kind === kind);
    if (!list.length) return null;
    const rolled =
      kind === "cash" &&
      cashEntries.some((c) => String(c.description ?? "").includes("[merch:"));
    return (
      <div className="flex flex-col gap-1">
        <p className="font-semibold">
          {title}
          {kind === "cash" && rolled && (
            <span className="ml-2 text-xs text-muted-foreground">
              Updates existing line
            </span>
          )}
        </p>
        {list.map((l) => {
          const c = choices[l.key];
          if (!c) return null;
          const gbp = gbpOf(l);
          const r = rates[l.currency];
          const exists = cashEntries.some((e) =>
            String(e.description ?? "").includes(
              cashTag(String(tourDate.id), l.currency),
            ),
          );
          return (
            <div
              key={l.key}
              className="flex flex-col gap-1 rounded border p-2 text-sm"
              data-testid="push-line"
            >
              <label className="flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={c.ticked}
                  onChange={(e) => set(l.key, { ticked: e.target.checked })}
                />
                <span className="flex-1">{l.label}</span>
                <span>{money(l.currency, l.amount)}</span>
                {kind !== "cash" && (
                  <span className="text-muted-foreground">
                    {gbp === null ? "—" : `≈ £ ${gbp.toFixed(2)}`}
                  </span>
                )}
              </label>
              {kind === "cash" && (
                <span className="text-xs text-muted-foreground">
                  {exists
                    ? "Replaces previous roll-up"
                    : "Adds one line to the cash tracker"}
                </span>
              )}
              {l.hint && (
                <span className="text-xs text-amber-600">{l.hint}</span>
              )}
              {kind !== "cash" && l.currency !== "GBP" && (
                <span className="text-xs text-muted-foreground">
                  {r
                    ? `Rate ${r.rate.toFixed(4)} · ${r.dateUsed} (${r.source})`
                    : "FX unavailable"}
                </span>
              )}
              {kind === "expense" && c.ticked && (
                <div className="flex flex-wrap items-center gap-2">
                  <label className="flex items-center gap-1">
                    → Budget line
                    <select
                      className={selectClass}
                      value={c.target}
                      onChange={(e) => set(l.key, { target: e.target.value })}
                    >
                      <option value={NEW}>+ New line…</option>
                      {existingLines.map((x) => (
                        <option key={x.id} value={x.id}>
                          {String(x.description || "(unnamed)")}
                        </option>
                      ))}
                      <option value={NONE}>Leave unallocated</option>
                    </select>
                  </label>
                  {c.target === NEW && (
                    <>
                      <Input
                        aria-label="Line name"
                        className="w-44"
                        value={c.name}
                        onChange={(e) => set(l.key, { name: e.target.value })}
                      />
                      <select
                        aria-label="Category"
                        className={selectClass}
                        value={c.category}
                        onChange={(e) =>
                          set(l.key, { category: e.target.value })
                        }
                      >
                        {BUDGET_CATEGORIES.map((b) => (
                          <option key={b.key} value={b.key}>
                            {b.label}
                          </option>
                        ))}
                      </select>
                    </>
                  )}
                  <label className="flex items-center gap-1">
                    Payment
                    <select
                      className={selectClass}
                      value={c.payment}
                      onChange={(e) =>
                        set(l.key, { payment: e.target.value as Payment })
                      }
                    >
                      {PUSH_PAYMENTS.map(([k, label]) => (
                        <option key={k} value={k}>
                          {label}
                        </option>
                      ))}
                    </select>
                  </label>
                </div>
              )}
            </div>
          );
        })}
      </div>
    );
  };

  const pushedAt = tourDate.merch_pushed_to_budget_at
    ? String(tourDate.merch_pushed_to_budget_at)
    : "";
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Push merch"
      wide
      footer={
        <>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            disabled={pushing || looking || ticked.length === 0 || missingRate}
            onClick={() => void push()}
          >
            {pushing ? "Pushing…" : "Push"}
          </Button>
        </>
      }
    >
      {pushedAt && budgetTicked.length > 0 && (
        <p className="rounded bg-amber-50 p-2 text-sm text-amber-800">
          Already pushed to Budget on{" "}
          {new Intl.DateTimeFormat("en-GB", {
            dateStyle: "short",
            timeStyle: "short",
          }).format(new Date(pushedAt))}
          . Pushing again will create duplicate Budget rows — delete the
          previous ones first if you don&apos;t want that. (Cash Tracker lines
          are safe — they update in place.)
        </p>
      )}
      {lines.length === 0 ? (
        <p className="text-sm">
          Nothing to push yet — add some sales or deductions first.
        </p>
      ) : (
        <>
          <p className="text-xs text-muted-foreground">
            Tick what to push and where. Cash Tracker rows roll up a show&apos;s
            cash takings as one line per currency. Budget rows become Income or
            Expense entries (non-GBP amounts converted at the show-date FX
            rate).
          </p>
          {looking && <p className="text-sm">Looking up live FX rates…</p>}
          {group("Cash Tracker", "cash")}
          {group("Income", "income")}
          {group("Expenses", "expense")}
          <div className="flex gap-4 text-sm">
            <span>Income £ {income.toFixed(2)}</span>
            <span>Expense £ {expense.toFixed(2)}</span>
            <span
              className={addMoney(income, -expense) < 0 ? "text-red-600" : ""}
            >
              Net to Budget £ {addMoney(income, -expense).toFixed(2)}
            </span>
          </div>
        </>
      )}
    </MerchDialog>
  );
}
