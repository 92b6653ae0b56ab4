// Split one expense over several budget lines of the tour (the tour-detail page's dialog).
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import {
  Badge,
  Button,
  cn,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  formatMoney,
  TextField,
} from "../../kit";
import { num } from "../../money";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import {
  canConfirmSplit,
  remainingToAllocate,
  splitOptions,
  type SplitOption,
} from "../allocation";
import {
  allocationsOf,
  ENTITY_OF_LINE,
  entityRepo,
  refreshAfterMoneyWrite,
  useTourLines,
} from "../data";
import { SelectField } from "./fields";

const log = createLogger("TourAllocationDialog");

export interface TourAllocationDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  expense: Record<string, unknown> & { id: string };
  tourId: string;
}

interface Pending {
  option: SplitOption;
  amount: number;
}

export function TourAllocationDialog({
  open,
  onOpenChange,
  expense,
  tourId,
}: TourAllocationDialogProps) {
  const qc = useQueryClient();
  const lines = useTourLines(tourId, open);
  const earlier = useQuery({
    queryKey: ["road", "allocations", tourId, expense.id],
    queryFn: () => allocationsOf(expense.id),
    enabled: open,
    networkMode: "offlineFirst",
  });
  const [pending, setPending] = useState<Pending[]>([]);
  const [lineKey, setLineKey] = useState("");
  const [amount, setAmount] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (open) setPending([]);
  }, [open]);

  const options = useMemo(
    () => (lines.data ? splitOptions(lines.data) : []),
    [lines.data],
  );
  const remaining = remainingToAllocate(
    expense.amount,
    earlier.data ?? [],
    pending,
  );
  const earlierTotal = (earlier.data ?? []).reduce(
    (s, a) => s + num(a.allocated_amount),
    0,
  );

  const add = () => {
    const option = options.find((o) => o.key === lineKey);
    const value = Number.parseFloat(amount);
    if (!option || !(value > 0)) return;
    setPending((p) => [...p, { option, amount: value }]);
    setLineKey("");
    setAmount("");
  };

  const confirm = async () => {
    setBusy(true);
    try {
      for (const p of pending) {
        await api.entities.BudgetAllocation.create({
          expense_id: expense.id,
          tour_id: tourId,
          budget_line_type: p.option.lineType,
          budget_line_id: p.option.lineId,
          allocated_amount: p.amount,
        });
        const repo = entityRepo(ENTITY_OF_LINE[p.option.lineType]!);
        const line = await repo.get(p.option.lineId);
        await repo.update(p.option.lineId, {
          actual_amount:
            Math.round((num(line?.actual_amount) + p.amount) * 100) / 100,
        });
      }
      refreshAfterMoneyWrite(qc, tourId);
      void earlier.refetch();
      setPending([]);
      onOpenChange(false);
    } catch (e) {
      log.error("allocation failed", e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle>Allocate Expense to Budget Lines</DialogTitle>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-2 text-sm">
          <div>
            <div className="text-muted-foreground">Expense Amount</div>
            <div>{formatMoney(expense.amount)}</div>
          </div>
          <div>
            <div className="text-muted-foreground">Remaining</div>
            <div
              data-testid="split-remaining"
              className={cn(
                remaining === 0 && "text-green-600",
                remaining < 0 && "text-red-600",
              )}
            >
              {remaining < 0 ? "−" : ""}
              {formatMoney(Math.abs(remaining))}
            </div>
          </div>
          {earlierTotal > 0 && (
            <div className="col-span-2 text-muted-foreground">
              Already allocated: {formatMoney(earlierTotal)}
            </div>
          )}
        </div>
        <div className="grid gap-2 sm:grid-cols-[1fr_8rem_auto] sm:items-end">
          <SelectField
            label="Budget Line"
            placeholder="Select budget line"
            value={lineKey}
            onValue={setLineKey}
            options={options.map((o) => ({ value: o.key, label: o.label }))}
          />
          <TextField
            label="Amount (£)"
            type="number"
            step="0.01"
            placeholder="0.00"
            value={amount}
            onValue={setAmount}
          />
          <Button type="button" onClick={add}>
            Add Allocation
          </Button>
        </div>
        {pending.length > 0 && (
          <div className="grid gap-2">
            <div className="text-sm font-medium">Allocations</div>
            {pending.map((p, i) => (
              <div
                key={`${p.option.key}-${i}`}
                className="flex items-center justify-between rounded-md border p-2 text-sm"
              >
                <div>
                  <div>{p.option.label}</div>
                  <div className="text-muted-foreground">
                    Budgeted: {formatMoney(p.option.budgeted)} | Current Actual:{" "}
                    {formatMoney(p.option.actual)}
                  </div>
                </div>
                <div className="flex items-center gap-2">
                  <Badge>{formatMoney(p.amount)}</Badge>
                  <Button
                    size="sm"
                    variant="ghost"
                    title="Remove"
                    onClick={() =>
                      setPending((all) => all.filter((_, j) => j !== i))
                    }
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                </div>
              </div>
            ))}
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            disabled={busy || !canConfirmSplit(remaining, pending)}
            onClick={() => confirm()}
          >
            Confirm Allocation
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
