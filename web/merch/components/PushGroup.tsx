// One group of the push dialog (cash tracker, income or expenses): a row per line with its tick,
// amount, rate, and for an expense the budget line and payment it goes to.
import { Input } from "../../kit";
import { BUDGET_CATEGORIES, type FxRateResult } from "../../money";
import { money } from "../money";
import type { Row } from "../inventory";
import { cashTag, PUSH_PAYMENTS, type Payment, type PushLine } from "../push";
import { NEW, NONE, type Choice } from "../pushWrites";
import { selectClass } from "./ui";

export function PushGroup({
  title,
  kind,
  lines,
  choices,
  set,
  rates,
  gbpOf,
  cashEntries,
  existingLines,
  showId,
}: {
  title: string;
  kind: PushLine["kind"];
  lines: PushLine[];
  choices: Record<string, Choice>;
  set: (key: string, c: Partial<Choice>) => void;
  rates: Record<string, FxRateResult | null>;
  gbpOf: (l: PushLine) => number | null;
  cashEntries: Row[];
  existingLines: Row[];
  showId: string;
}) {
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
          String(e.description ?? "").includes(cashTag(showId, l.currency)),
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
            {l.hint && <span className="text-xs text-amber-600">{l.hint}</span>}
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
                      onChange={(e) => set(l.key, { category: e.target.value })}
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
}
