// What the push dialog needs once open: a choice per line (reset on each opening), the budget's
// default scenario with its lines, the tour's cash entries and the show day's FX rates.
import { useEffect, useMemo, useState } from "react";
import { createLogger } from "../data/logger";
import {
  loadScenarios,
  mulMoney,
  fetchFxRate,
  type FxRateResult,
} from "../money";
import { merchRepo as repo } from "./data";
import type { Row } from "./inventory";
import type { PushLine } from "./push";
import { NEW, type Choice } from "./pushWrites";

const log = createLogger("MerchShow");

export function usePushSetup({
  open,
  lines,
  tourId,
  day,
}: {
  open: boolean;
  lines: PushLine[];
  tourId: string;
  day: string;
}) {
  const [choices, setChoices] = useState<Record<string, Choice>>({});
  const [rates, setRates] = useState<Record<string, FxRateResult | null>>({});
  const [looking, setLooking] = useState(false);
  const [existingLines, setExistingLines] = useState<Row[]>([]);
  const [cashEntries, setCashEntries] = useState<Row[]>([]);
  const [scenarioId, setScenarioId] = useState<string | null>(null);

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

  return {
    choices,
    set,
    rates,
    looking,
    existingLines,
    cashEntries,
    scenarioId,
    rateOf,
    gbpOf,
  };
}
