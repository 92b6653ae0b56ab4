// "Push merch": the night's cash takings into the cash tracker and its revenue and deductions
// into the budget, at the show day's rates.
import { useMemo, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button, toast } from "../../kit";
import { addMoney, sumMoney } from "../../money";
import { merchKeys } from "../data";
import type { Row } from "../inventory";
import type { CardProcessor } from "../settlement";
import { pushLines, type PushLine } from "../push";
import { writePush } from "../pushWrites";
import { usePushSetup } from "../usePushSetup";
import { PushGroup } from "./PushGroup";
import { MerchDialog, messageOf } from "./ui";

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
  const [pushing, setPushing] = useState(false);
  const tourId = String(tour?.id ?? "");
  const day = String(tourDate.date ?? "").slice(0, 10);
  const setup = usePushSetup({ open, lines, tourId, day });
  const { choices, looking, gbpOf } = setup;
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
    try {
      const { wroteCash, wroteBudget } = await writePush({
        ...setup,
        tourId,
        tourDate,
        day,
        venue,
        cardProcessor,
        ticked,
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

  const group = (title: string, kind: PushLine["kind"]) => (
    <PushGroup
      title={title}
      kind={kind}
      lines={lines}
      showId={String(tourDate.id)}
      {...setup}
    />
  );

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
            onClick={() => push()}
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
