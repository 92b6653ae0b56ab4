import { useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  toast,
  useConfirm,
  SelectField,
  TextAreaField,
  TextField,
  TickField,
} from "../../kit";
import { api } from "../../sync";
import { type Row, useFundingSources } from "../data";
import {
  allocatedToSource,
  EMPTY_FUNDING_FORM,
  FUNDING_SOURCE_TYPES,
  FUNDING_STATUSES,
  fundingDeleteQuestion,
  fundingFormOf,
  fundingRecord,
  linesFundedBy,
  type FundingForm,
  type LinesByType,
} from "../funding";
import {
  BUDGET_LINE_TYPES,
  type LineType,
  formatGbp,
  fundingSourceStatus,
} from "../../money";
import { MoneyField } from "./FormFields";
import { messageOf } from "../functionCall";

const labelOf = (
  list: readonly { value: string; label: string }[],
  value: unknown,
) => list.find((o) => o.value === value)?.label ?? String(value ?? "");

const repo = (entity: string) =>
  (api.entities as unknown as Record<string, typeof api.entities.Tour>)[entity];

/** The funding sources of one scenario, with what the lines' splits allocate to each. */
export function FundingSourcesDialog({
  open,
  onOpenChange,
  tourId,
  scenarioId,
  defaultScenarioId,
  canEdit,
  lines,
  expenses,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  scenarioId: string;
  /** The tour's default scenario, which also holds the lines stored without a scenario. */
  defaultScenarioId: string | null;
  canEdit: boolean;
  lines: LinesByType;
  expenses: Row[];
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const sources = useFundingSources(scenarioId);
  const [form, setForm] = useState<FundingForm | null>(null);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set =
    <K extends keyof FundingForm>(k: K) =>
    (v: FundingForm[K]) =>
      setForm((f) => (f ? { ...f, [k]: v } : f));

  const refreshSources = () =>
    qc.invalidateQueries({ queryKey: ["fundingSources", scenarioId] });
  const close = () => {
    setForm(null);
    setEditingId(null);
  };

  const save = async () => {
    if (!form || !form.name.trim()) return;
    setSaving(true);
    try {
      const record = fundingRecord(form, scenarioId);
      if (editingId) await api.entities.FundingSource.update(editingId, record);
      else await api.entities.FundingSource.create(record);
      await refreshSources();
      toast({
        title: editingId ? "Funding source updated" : "Funding source added",
      });
      close();
    } catch (e) {
      toast({
        title: "Could not save",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setSaving(false);
    }
  };

  const remove = async (source: Row) => {
    const funded = linesFundedBy(
      source.id,
      scenarioId,
      lines,
      defaultScenarioId,
    );
    const ok = await confirm(
      fundingDeleteQuestion(String(source.name ?? ""), funded),
    );
    if (!ok) return;
    try {
      for (const f of funded)
        await repo(BUDGET_LINE_TYPES[f.type].entity).update(f.line.id, {
          payer_allocations: f.cleared,
        });
      await api.entities.FundingSource.delete(source.id);
      await refreshSources();
      for (const t of Object.keys(BUDGET_LINE_TYPES) as LineType[])
        void qc.invalidateQueries({
          queryKey: [BUDGET_LINE_TYPES[t].queryKey, tourId],
        });
      toast({
        title: "Funding source removed",
        description:
          funded.length > 0
            ? `Cleared allocations from ${funded.length} line(s)`
            : undefined,
      });
    } catch (e) {
      toast({
        title: "Could not remove source",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  const rows = (sources.data ?? []) as Row[];
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Funding sources</DialogTitle>
        </DialogHeader>
        <div className="flex items-center justify-between">
          <h3 className="font-semibold">Funding Sources</h3>
          {canEdit && !form && (
            <Button
              size="sm"
              onClick={() => {
                setEditingId(null);
                setForm({ ...EMPTY_FUNDING_FORM });
              }}
            >
              <Plus className="h-4 w-4" /> Add
            </Button>
          )}
        </div>
        <p className="text-sm text-muted-foreground">
          Grants, promoter contributions and sponsor money that cover costs on
          this budget. Funding reduces the band&apos;s share of each cost — it
          does not count as income.
        </p>
        {form && (
          <FundingSourceForm
            form={form}
            set={set}
            editing={!!editingId}
            saving={saving}
            onCancel={close}
            onSave={() => save()}
          />
        )}
        {rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            No funding sources yet. Add one to attach to cost lines via
            &quot;Paid by&quot;.
          </p>
        ) : (
          <ul className="flex flex-col gap-2">
            {rows.map((s) => {
              const status = fundingSourceStatus(
                s,
                allocatedToSource(
                  s.id,
                  scenarioId,
                  lines,
                  expenses,
                  defaultScenarioId,
                ),
              );
              return (
                <li
                  key={s.id}
                  data-testid="funding-source"
                  className={`rounded border p-2 ${status.overAllocated ? "border-amber-500" : ""}`}
                >
                  <div className="flex items-start justify-between gap-2">
                    <div>
                      <span className="font-medium">
                        {String(s.name ?? "")}
                      </span>{" "}
                      <span className="text-xs text-muted-foreground">
                        {labelOf(FUNDING_SOURCE_TYPES, s.type || "grant")}
                      </span>
                      {!!s.beneficiary && (
                        <span className="text-xs">
                          {" "}
                          for {String(s.beneficiary)}
                        </span>
                      )}
                    </div>
                    {canEdit && (
                      <div className="flex gap-1">
                        <Button
                          size="sm"
                          variant="ghost"
                          title="Edit funding source"
                          onClick={() => {
                            setEditingId(s.id);
                            setForm(fundingFormOf(s));
                          }}
                        >
                          <Pencil className="h-4 w-4" />
                        </Button>
                        <Button
                          size="sm"
                          variant="ghost"
                          title="Delete funding source"
                          onClick={() => remove(s)}
                        >
                          <Trash2 className="h-4 w-4" />
                        </Button>
                      </div>
                    )}
                  </div>
                  <div className="mt-1 grid grid-cols-4 gap-2 text-sm">
                    {(
                      [
                        ["Agreed", status.agreed],
                        ["Allocated", status.allocated],
                        ["Received", status.received],
                        ["Outstanding", status.outstanding],
                      ] as const
                    ).map(([label, value]) => (
                      <div key={label}>
                        <div className="text-muted-foreground">{label}</div>
                        <div
                          data-testid={`funding-${label.toLowerCase()}`}
                          className={
                            label === "Allocated" && status.overAllocated
                              ? "text-amber-600"
                              : ""
                          }
                        >
                          {formatGbp(value)}
                        </div>
                      </div>
                    ))}
                  </div>
                  <div className="mt-1 text-xs">
                    {labelOf(FUNDING_STATUSES, s.status || "planned")}
                    {s.exclude_from_mgmt_comm === false &&
                      " · Included in mgmt comm base"}
                    {status.overAllocated && (
                      <span className="text-amber-600">
                        {" "}
                        <AlertTriangle className="inline h-3 w-3" />{" "}
                        Over-allocated
                      </span>
                    )}
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </DialogContent>
    </Dialog>
  );
}

function FundingSourceForm({
  form,
  set,
  editing,
  saving,
  onCancel,
  onSave,
}: {
  form: FundingForm;
  set: <K extends keyof FundingForm>(k: K) => (v: FundingForm[K]) => void;
  editing: boolean;
  saving: boolean;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <div className="flex flex-col gap-2 rounded border p-3">
      <h4 className="font-medium">
        {editing ? "Edit funding source" : "Add funding source"}
      </h4>
      <div className="grid grid-cols-2 gap-2">
        <TextField
          id="funding-name"
          label="Name"
          placeholder="e.g. ZEZA funding"
          value={form.name}
          onValue={set("name")}
        />
        <SelectField
          id="funding-type"
          label="Type"
          value={form.type}
          onValue={set("type")}
          options={FUNDING_SOURCE_TYPES}
        />
        <SelectField
          id="funding-status"
          label="Status"
          value={form.status}
          onValue={set("status")}
          options={FUNDING_STATUSES}
        />
        <TextField
          id="funding-beneficiary"
          label="Beneficiary (optional)"
          placeholder="e.g. the crew member the grant follows"
          value={form.beneficiary}
          onValue={set("beneficiary")}
        />
        <MoneyField
          id="funding-agreed"
          label="Amount agreed (£)"
          value={form.amount_agreed_gbp}
          onValue={set("amount_agreed_gbp")}
        />
        <MoneyField
          id="funding-received"
          label="Amount received (£)"
          value={form.amount_received_gbp}
          onValue={set("amount_received_gbp")}
        />
      </div>
      <TickField
        id="funding-exclude"
        label="Exclude from mgmt commission base"
        checked={form.exclude_from_mgmt_comm}
        onChecked={set("exclude_from_mgmt_comm")}
        hint="When on (default), the manager doesn't earn commission on the amount this source covers. Turn off if the funding should be treated like regular tour revenue for commission purposes."
      />
      <TextAreaField
        id="funding-notes"
        label="Notes"
        value={form.notes}
        onValue={set("notes")}
      />
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={!form.name.trim() || saving} onClick={onSave}>
          {editing ? "Save changes" : "Add source"}
        </Button>
      </div>
    </div>
  );
}
