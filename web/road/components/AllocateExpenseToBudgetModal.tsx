// Allocate one expense to one budget line of a chosen scenario.
import { useMemo, useState } from "react";
import {
  Button,
  cn,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  formatDate,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  formatMoney,
  TextField,
} from "../../kit";
import { formatGbp, num } from "../../money";
import { allocationTabs, type LineRow, type LineTab } from "../allocation";
import { useRoadScenarios, useTourLines } from "../data";
import { titleCaseKey } from "../expenseMoney";
import { SelectField } from "./fields";

export interface AllocationRecord {
  expense_id: string;
  tour_id: string;
  budget_line_type: string;
  budget_line_id: string;
  allocated_amount: number;
}

export interface AllocateExpenseToBudgetModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  expense: Record<string, unknown> & { id: string };
  onAllocate: (record: AllocationRecord) => Promise<void>;
  defaultScenarioId: string | null;
}

function lineTitle(tab: LineTab, l: LineRow): [string, string] {
  if (tab.lineType === "salary")
    return [String(l.crew_name || "Untitled"), String(l.role ?? "")];
  if (tab.lineType === "accommodation")
    return [
      l.date ? formatDate(String(l.date), "EEE, MMM d, yyyy") : "No date",
      String(l.hotel_name || l.location || ""),
    ];
  if (tab.lineType === "bus_expense")
    return [
      l.expense_type ? titleCaseKey(l.expense_type) : "Untitled",
      String(l.description ?? ""),
    ];
  return [String(l.description || "Untitled"), ""];
}

export function AllocateExpenseToBudgetModal({
  open,
  onOpenChange,
  tourId,
  expense,
  onAllocate,
  defaultScenarioId,
}: AllocateExpenseToBudgetModalProps) {
  const scenarios = useRoadScenarios(tourId);
  const lines = useTourLines(tourId, open);
  const [picked, setPicked] = useState<string | null>(null);
  const [chosen, setChosen] = useState<{ tab: LineTab; line: LineRow } | null>(
    null,
  );
  const [amount, setAmount] = useState(() => String(num(expense.amount)));
  const [busy, setBusy] = useState(false);
  const scenarioRows = useMemo(() => scenarios.data ?? [], [scenarios.data]);
  const defaultId =
    scenarioRows.find((s) => s.is_default)?.id ?? scenarioRows[0]?.id ?? null;
  // Opening the dialog, or opening it for another expense, starts afresh. This happens while
  // rendering, not in an effect: an effect runs after the dialog is on screen and would put the
  // default back over a scenario picked in that moment. A new copy of the same expense (a
  // re-read) is not a new opening.
  const openedFor = open ? expense.id : null;
  const [startedFor, setStartedFor] = useState(openedFor);
  if (startedFor !== openedFor) {
    setStartedFor(openedFor);
    setPicked(null);
    setChosen(null);
    setAmount(String(num(expense.amount)));
  }
  // The default stands only until the user picks: scenarios arriving later never replace a pick.
  const scenarioId = picked ?? defaultScenarioId ?? defaultId;

  const tabs = useMemo(
    () =>
      lines.data
        ? allocationTabs(
            lines.data,
            scenarioId,
            scenarioRows.find((s) => s.is_default)?.id ?? null,
            lines.data.customCategories,
          )
        : [],
    [lines.data, scenarioId, scenarioRows],
  );

  const allocate = async () => {
    if (!chosen) {
      window.alert("Please select a budget line");
      return;
    }
    setBusy(true);
    try {
      await onAllocate({
        expense_id: expense.id,
        tour_id: tourId,
        budget_line_type: chosen.tab.lineType,
        budget_line_id: chosen.line.id,
        allocated_amount: num(Number.parseFloat(amount)),
      });
      onOpenChange(false);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Allocate to Budget Line</DialogTitle>
        </DialogHeader>
        <div className="flex items-center justify-between rounded-md bg-muted p-3 text-sm">
          <div>
            <div className="text-muted-foreground">Expense</div>
            <div>{String(expense.description || expense.vendor || "")}</div>
          </div>
          <strong>{formatGbp(expense.amount)}</strong>
        </div>
        <SelectField
          label="Budget Scenario"
          placeholder="Select scenario"
          value={scenarioId ?? ""}
          onValue={(v) => {
            setPicked(v);
            setChosen(null);
          }}
          options={scenarioRows.map((s) => ({
            value: s.id,
            label: String(s.name ?? s.id),
          }))}
        />
        <TextField
          label="Allocated Amount"
          type="number"
          step="0.01"
          value={amount}
          onValue={setAmount}
        />
        {tabs.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            No budget lines yet for this scenario. Add some in the Budget module
            first.
          </p>
        ) : (
          <Tabs defaultValue={tabs[0]!.key} key={scenarioId ?? ""}>
            <TabsList className="h-auto flex-wrap">
              {tabs.map((t) => (
                <TabsTrigger key={t.key} value={t.key}>
                  {t.label}
                </TabsTrigger>
              ))}
            </TabsList>
            {tabs.map((t) => (
              <TabsContent key={t.key} value={t.key} className="grid gap-2">
                {t.lines.map((l) => {
                  const [title, sub] = lineTitle(t, l);
                  const isChosen = chosen?.line.id === l.id;
                  return (
                    <button
                      type="button"
                      key={l.id}
                      aria-pressed={isChosen}
                      onClick={() => setChosen({ tab: t, line: l })}
                      className={cn(
                        "flex items-center justify-between rounded-md border p-2 text-left text-sm",
                        isChosen && "border-primary bg-primary/10",
                      )}
                    >
                      <span>
                        <span className="block font-medium">{title}</span>
                        {sub && (
                          <span className="block text-muted-foreground">
                            {sub}
                          </span>
                        )}
                      </span>
                      <span>{formatMoney(l.total_cost)}</span>
                    </button>
                  );
                })}
              </TabsContent>
            ))}
          </Tabs>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy} onClick={() => allocate()}>
            Allocate
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
