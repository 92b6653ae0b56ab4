import { useQueryClient } from "@tanstack/react-query";
import { Check, Plus, Trash2, X } from "lucide-react";
import { useState } from "react";
import { Button, Input, useConfirm } from "../../kit";
import { api } from "../../sync";
import type { LineActualDetail } from "../actuals";
import { type LineType, formatGbp, num } from "../../money";
import { messageOf } from "../functionCall";

/** Where the cell writes: present only for users who may edit. */
export interface ActualWrites {
  tourId: string;
  scenarioId: string | null;
  userEmail: string | null;
}

/** A line's actual: a manual override, else allocations plus signed adjustments. */
export function ActualCell({
  lineType,
  lineId,
  detail,
  writes,
}: {
  lineType: LineType;
  lineId: string;
  detail: LineActualDetail;
  writes?: ActualWrites;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [listOpen, setListOpen] = useState(false);
  const [adding, setAdding] = useState(false);
  const [subtract, setSubtract] = useState(false);
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const { allocated, manual, adjustments, adjusted } = detail;
  const shown = manual ? num(manual.amount) : allocated + adjusted;

  const refresh = () => {
    if (!writes) return;
    void qc.invalidateQueries({ queryKey: ["manualActuals", writes.tourId] });
    void qc.invalidateQueries({
      queryKey: ["actualAdjustments", writes.tourId],
    });
  };

  const save = async () => {
    if (!writes) return;
    const x = Number(amount);
    if (!Number.isFinite(x) || x <= 0) {
      window.alert("Please enter a positive amount");
      return;
    }
    try {
      await api.entities.ActualAdjustment.create({
        tour_id: writes.tourId,
        scenario_id: writes.scenarioId,
        line_type: lineType,
        line_item_id: lineId,
        amount: subtract ? -x : x,
        note: note.trim() || null,
        created_by: writes.userEmail,
      });
      setAdding(false);
      setAmount("");
      setNote("");
      setSubtract(false);
      refresh();
    } catch (e) {
      window.alert(`Failed to save adjustment: ${messageOf(e)}`);
    }
  };

  const remove = async (id: string) => {
    const ok = await confirm({
      title: "Delete adjustment?",
      message: "This will remove the adjustment from the actual total.",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await api.entities.ActualAdjustment.delete(id);
      refresh();
    } catch (e) {
      window.alert(`Failed to delete adjustment: ${messageOf(e)}`);
    }
  };

  const clearOverride = async () => {
    if (!writes) return;
    const ok = await confirm({
      title: "Clear manual override",
      message:
        "Revert this line to use allocations and adjustments instead of the manual override?",
      confirmText: "Clear",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      // The override shown is the one cleared: for the default scenario it may be a record stored
      // without a scenario, which a look-up by the selected scenario's id would never find.
      const id = manual?.id;
      if (typeof id === "string") await api.entities.ManualActual.delete(id);
      refresh();
    } catch (e) {
      window.alert(`Failed to clear override: ${messageOf(e)}`);
    }
  };

  const sign = adjusted >= 0 ? "+" : "−";
  return (
    <div>
      <div data-testid="line-actual">
        {allocated > 0 && <span title="Has allocated expenses">🧾 </span>}
        {formatGbp(shown)}
      </div>
      <div className="text-xs text-muted-foreground">
        {manual ? (
          <>
            Allocated: {formatGbp(allocated)} •{" "}
            {writes ? "Manual" : "Manual override"}
            {writes && (
              <Button
                size="sm"
                variant="ghost"
                title="Clear manual override"
                onClick={() => clearOverride()}
              >
                <X className="h-3 w-3" />
              </Button>
            )}
          </>
        ) : adjustments.length > 0 ? (
          <button
            type="button"
            disabled={!writes}
            onClick={() => setListOpen((o) => !o)}
          >
            {formatGbp(allocated)} allocated {sign}{" "}
            {formatGbp(Math.abs(adjusted))} adjustment(s)
          </button>
        ) : (
          allocated > 0 && "From allocations"
        )}
      </div>
      {writes && !manual && listOpen && (
        <ul className="text-xs">
          {adjustments.map((a) => (
            <li key={String(a.id)} data-testid="adjustment">
              <span
                className={
                  num(a.amount) >= 0 ? "text-green-600" : "text-red-600"
                }
              >
                {num(a.amount) >= 0 ? "+" : "−"}
                {formatGbp(Math.abs(num(a.amount)))}
              </span>
              {a.note ? ` "${String(a.note)}"` : ""}
              <Button
                size="sm"
                variant="ghost"
                title="Delete adjustment"
                onClick={() => remove(String(a.id))}
              >
                <Trash2 className="h-3 w-3" />
              </Button>
            </li>
          ))}
        </ul>
      )}
      {writes && !manual && !adding && (
        <button
          type="button"
          className="text-xs underline"
          onClick={() => setAdding(true)}
        >
          <Plus className="inline h-3 w-3" /> Add adjustment
        </button>
      )}
      {writes && !manual && adding && (
        <div className="flex flex-wrap items-center gap-1 text-xs">
          <Button
            size="sm"
            variant="outline"
            onClick={() => setSubtract((s) => !s)}
          >
            {subtract ? "− Subtract" : "+ Add"}
          </Button>
          <Input
            aria-label="Adjustment amount"
            type="number"
            step="0.01"
            min="0"
            placeholder="£0.00"
            className="w-24"
            value={amount}
            onChange={(e) => setAmount(e.target.value)}
          />
          <Input
            aria-label="Adjustment note"
            placeholder="Note (optional)"
            maxLength={100}
            className="w-40"
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
          <Button
            size="sm"
            title="Save adjustment"
            disabled={!amount}
            onClick={() => save()}
          >
            <Check className="h-3 w-3" />
          </Button>
          <Button
            size="sm"
            variant="ghost"
            title="Cancel"
            onClick={() => setAdding(false)}
          >
            <X className="h-3 w-3" />
          </Button>
        </div>
      )}
    </div>
  );
}
