import { Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Textarea,
  toast,
  useConfirm,
} from "../../kit";
import { api } from "../../sync";
import { type Row, useScenarios } from "../data";
import { belongsToScenario } from "../../money";
import { FormButtons } from "./FormFields";
import { messageOf } from "../functionCall";

const LINE_ENTITIES = [
  "SalaryLineItem",
  "AccommodationLineItem",
  "BusExpenseLineItem",
  "BudgetLineItem",
] as const;
/** What moves with a deleted scenario's lines, so nothing becomes invisible. */
const SCENARIO_ROWS = ["Income", "ManualActual", "ActualAdjustment"] as const;
const SKIP_ON_COPY = new Set([
  "id",
  "created_date",
  "updated_date",
  "created_by",
]);

type Repo = typeof api.entities.Tour;
const repo = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name];

export function ScenarioSelector({
  tourId,
  currentScenarioId,
  onScenarioChange,
  canEdit,
}: {
  tourId: string;
  currentScenarioId: string | null;
  onScenarioChange: (id: string | null) => void;
  canEdit: boolean;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const { data: scenarios = [] } = useScenarios(tourId);
  const defaultScenario = scenarios.find((s) => s.is_default) ?? null;
  const current =
    scenarios.find((s) => s.id === currentScenarioId) ?? defaultScenario;
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [copyFrom, setCopyFrom] = useState<string>("");
  const [copyIncome, setCopyIncome] = useState(true);

  const refresh = () => {
    for (const k of [
      "scenarios",
      "salaries",
      "accommodations",
      "budgetLineItems",
      "busExpenses",
      "incomes",
    ])
      void qc.invalidateQueries({ queryKey: [k, tourId] });
  };

  const openCreate = () => {
    setName("");
    setDescription("");
    setCopyFrom(current?.id ?? "");
    setCopyIncome(true);
    setCreating(true);
  };

  const create = async () => {
    if (!name.trim()) return;
    const made = (await api.entities.BudgetScenario.create({
      tour_id: tourId,
      name: name.trim(),
      description: description.trim(),
      is_default: false,
    })) as Row;
    if (copyFrom) {
      const entities = copyIncome
        ? [...LINE_ENTITIES, "Income"]
        : [...LINE_ENTITIES];
      const writes: Promise<unknown>[] = [];
      for (const entity of entities) {
        const rows = (await repo(entity).filter({ tour_id: tourId })) as Row[];
        for (const r of rows) {
          if (
            !belongsToScenario(
              r.scenario_id as string | null,
              copyFrom,
              defaultScenario?.id,
            )
          )
            continue;
          const copy = Object.fromEntries(
            Object.entries(r).filter(
              ([k]) => !SKIP_ON_COPY.has(k) && !k.startsWith("_"),
            ),
          );
          writes.push(repo(entity).create({ ...copy, scenario_id: made.id }));
        }
      }
      await Promise.all(writes);
    }
    refresh();
    // The page keeps a choice only once the scenario list holds it.
    await qc.refetchQueries({ queryKey: ["scenarios", tourId] });
    setCreating(false);
    onScenarioChange(made.id);
  };

  const rename = async () => {
    const target = renaming;
    if (!target || !name.trim()) return;
    try {
      await api.entities.BudgetScenario.update(target, { name: name.trim() });
    } catch (e) {
      // The dialog stays open with the name typed, to be saved again.
      toast({
        variant: "destructive",
        title: "Could not rename the scenario",
        description: messageOf(e),
      });
      return;
    }
    setRenaming(null);
    refresh();
  };

  const remove = async () => {
    if (!current || current.is_default) return;
    const ok = await confirm({
      title: "Delete Scenario",
      message: `Delete scenario "${String(current.name ?? "")}"? Budget items will be moved back to the Default Budget.`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    for (const entity of [...LINE_ENTITIES, ...SCENARIO_ROWS]) {
      const rows = (await repo(entity).filter({
        tour_id: tourId,
        scenario_id: current.id,
      })) as Row[];
      await Promise.all(
        rows.map((r) => repo(entity).update(r.id, { scenario_id: null })),
      );
    }
    // Funding sources name their scenario in budget_id: they follow to the default one.
    if (defaultScenario) {
      const funding = (await api.entities.FundingSource.filter({
        budget_id: current.id,
      })) as Row[];
      await Promise.all(
        funding.map((f) =>
          api.entities.FundingSource.update(f.id, {
            budget_id: defaultScenario.id,
          }),
        ),
      );
    }
    await api.entities.BudgetScenario.delete(current.id);
    if (current.id === currentScenarioId) onScenarioChange(null);
    refresh();
  };

  return (
    <div className="flex items-center gap-2">
      <select
        aria-label="Budget scenario"
        className="h-9 rounded-md border bg-transparent px-2 text-sm"
        value={current?.id ?? ""}
        onChange={(e) => onScenarioChange(e.target.value || null)}
      >
        {scenarios.map((s) => (
          <option key={s.id} value={s.id}>
            {String(s.name ?? "")}
          </option>
        ))}
      </select>
      {canEdit && (
        <>
          <Button
            size="sm"
            variant="outline"
            onClick={openCreate}
            title="New Budget Scenario"
          >
            <Plus className="h-4 w-4" /> New Budget Scenario
          </Button>
          <Button
            size="sm"
            variant="ghost"
            title="Rename scenario"
            onClick={() => {
              const target = current ?? defaultScenario;
              if (!target) return;
              setName(String(target.name ?? "Default Budget"));
              setRenaming(target.id);
            }}
          >
            <Pencil className="h-4 w-4" />
          </Button>
          {current && !current.is_default && (
            <Button
              size="sm"
              variant="ghost"
              title="Delete scenario"
              onClick={() => remove()}
            >
              <Trash2 className="h-4 w-4" />
            </Button>
          )}
        </>
      )}
      <Dialog open={creating} onOpenChange={setCreating}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Create Budget Scenario</DialogTitle>
          </DialogHeader>
          <Label htmlFor="scenario-name">Scenario Name *</Label>
          <Input
            id="scenario-name"
            placeholder="e.g., Full Band, Acoustic Setup"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <Label htmlFor="scenario-description">Description</Label>
          <Textarea
            id="scenario-description"
            placeholder="Describe this scenario..."
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
          <Label htmlFor="scenario-copy">Copy From</Label>
          <select
            id="scenario-copy"
            className="h-9 rounded-md border bg-transparent px-2 text-sm"
            value={copyFrom}
            onChange={(e) => setCopyFrom(e.target.value)}
          >
            <option value="">Start from scratch</option>
            {scenarios.map((s) => (
              <option key={s.id} value={s.id}>
                {String(s.name ?? "")}
              </option>
            ))}
          </select>
          {copyFrom && (
            <label className="flex items-center gap-2 text-sm">
              <Checkbox
                checked={copyIncome}
                onCheckedChange={(v) => setCopyIncome(v === true)}
              />
              Also copy income records to new scenario
            </label>
          )}
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setCreating(false)}>
              Cancel
            </Button>
            <Button onClick={() => create()}>Create Scenario</Button>
          </div>
        </DialogContent>
      </Dialog>
      <Dialog
        open={renaming !== null}
        onOpenChange={(o) => !o && setRenaming(null)}
      >
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Rename Budget Scenario</DialogTitle>
          </DialogHeader>
          <Label htmlFor="scenario-rename">New Name *</Label>
          <Input
            id="scenario-rename"
            placeholder="Enter new scenario name"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <FormButtons
            saveLabel="Rename"
            onCancel={() => setRenaming(null)}
            onSave={() => rename()}
          />
        </DialogContent>
      </Dialog>
    </div>
  );
}
