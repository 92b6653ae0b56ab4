import { Bookmark, Trash2 } from "lucide-react";
import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, Checkbox, Input, toast, useConfirm } from "../../kit";
import { api } from "../../sync";
import { refreshBudget, type Row } from "../data";
import { createLogger } from "../../data/logger";
import { takeVersion } from "../useBudgetAutoSnapshot";
import { versionAge, versionGroup, versionTitle } from "../versions";
import { VersionPreview } from "./VersionPreview";
import { DialogFrame, toastFailure } from "./DialogFrame";
import { FormButtons } from "./FormFields";

const log = createLogger("BudgetVersionHistory");
const RESTORED_TABLES = [
  "budgets",
  "budget_items",
  "salary_line_items",
  "accommodation_line_items",
  "bus_expense_items",
  "income",
  "manual_actuals",
  "actual_adjustments",
];

export function VersionHistoryDialog({
  open,
  onOpenChange,
  tourId,
  tourName,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  tourName: string | null;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [showAuto, setShowAuto] = useState(true);
  const [selected, setSelected] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);
  const name = tourName || "this tour";
  const { data: versions = [] } = useQuery({
    queryKey: ["budgetSnapshots", tourId],
    queryFn: async () => {
      // Versions are written by the server alone: fetch them before reading the local copy.
      await api.local.refresh("budget_snapshots");
      return (await api.entities.BudgetSnapshot.filter(
        { tour_id: tourId },
        "-created_at",
        200,
      )) as Row[];
    },
    enabled: open,
    staleTime: 5_000,
  });
  const shown = versions.filter((v) => showAuto || !v.is_auto);
  const now = new Date();
  const groups: [string, Row[]][] = [];
  for (const v of shown) {
    const g = versionGroup(new Date(String(v.created_at)), now);
    const last = groups[groups.length - 1];
    if (last && last[0] === g) last[1].push(v);
    else groups.push([g, [v]]);
  }
  const current = versions.find((v) => v.id === selected) ?? null;
  const refreshList = () =>
    qc.invalidateQueries({ queryKey: ["budgetSnapshots", tourId] });

  const save = async () => {
    setBusy(true);
    try {
      await takeVersion(tourId, note.trim() || null, false);
      await refreshList();
      toast({
        title: "Version saved",
        description: "You can restore this checkpoint any time.",
      });
      setSaving(false);
      setNote("");
    } catch (e) {
      toastFailure("Save failed", e);
    } finally {
      setBusy(false);
    }
  };

  const restore = async (v: Row) => {
    const ok = await confirm({
      title: "Restore this version?",
      message: `This will replace the entire budget for "${name}" with the version saved ${versionAge(new Date(String(v.created_at)), new Date()).toLowerCase()}. A pre-restore backup will be created so you can undo.`,
      confirmText: "Restore",
      destructive: true,
    });
    if (!ok) return;
    setBusy(true);
    try {
      const restored = await api.remote.rpc("restore_tour_budget_snapshot", {
        p_snapshot_id: v.id,
      });
      if (restored.error) throw new Error(restored.error.message);
      for (const table of RESTORED_TABLES) {
        try {
          await api.local.clearTourRows(table, tourId);
        } catch (e) {
          log.warn(`local clean-up of ${table} failed`, e);
        }
      }
      for (const table of RESTORED_TABLES) await api.local.refresh(table);
      await refreshList();
      refreshBudget(qc, tourId);
      toast({
        title: "Restored",
        description: "A pre-restore backup was created automatically.",
      });
      onOpenChange(false);
    } catch (e) {
      toastFailure("Restore failed", e);
    } finally {
      setBusy(false);
    }
  };

  const removeOne = async (v: Row) => {
    const ok = await confirm({
      title: "Delete this version?",
      message:
        "This snapshot will be permanently removed. You cannot undo this.",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    try {
      await api.entities.BudgetSnapshot.delete(v.id);
    } catch (e) {
      toastFailure("Delete failed", e);
      return;
    }
    if (selected === v.id) setSelected(null);
    await refreshList();
  };

  const removeAll = async () => {
    const n = versions.length;
    const ok = await confirm({
      title: `Delete all ${n} version${n === 1 ? "" : "s"}?`,
      message:
        "Every saved and autosaved version for this tour will be permanently removed. You cannot undo this.",
      confirmText: "Delete all",
      destructive: true,
    });
    if (!ok) return;
    try {
      for (const v of versions) await api.entities.BudgetSnapshot.delete(v.id);
      toast({ title: "All versions deleted" });
    } catch (e) {
      toastFailure("Delete failed", e);
    }
    setSelected(null);
    await refreshList();
  };

  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      title="Version history"
      width="max-w-4xl"
    >
      <div className="flex items-center justify-between gap-2">
        <p className="text-sm text-muted-foreground">
          Version history for “{name}”'s budget. Restore any version — a backup
          of the current state is saved automatically.
        </p>
        <Button size="sm" onClick={() => setSaving(true)}>
          {" "}
          Save current as version
        </Button>
      </div>
      {saving && (
        <div className="flex flex-col gap-2 rounded border p-3">
          <div className="font-medium">Save current as version</div>
          <p className="text-sm">
            Add a note so future you can find this version.
          </p>
          <Input
            placeholder="e.g. Final numbers pre-agent review"
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
          <FormButtons
            saveLabel={busy ? "Saving…" : "Save version"}
            disabled={busy}
            onCancel={() => setSaving(false)}
            onSave={() => save()}
          />
        </div>
      )}
      <div className="grid grid-cols-2 gap-4">
        <div className="flex flex-col gap-2">
          <div className="flex items-center gap-3 text-sm">
            <span data-testid="version-count">
              {versions.length} version{versions.length === 1 ? "" : "s"}
            </span>
            <label className="flex items-center gap-1">
              <Checkbox
                checked={showAuto}
                onCheckedChange={(v) => setShowAuto(v === true)}
              />{" "}
              Show autosaves
            </label>
            {versions.length > 0 && (
              <Button
                size="sm"
                variant="ghost"
                title="Delete every snapshot for this tour"
                onClick={() => removeAll()}
              >
                Delete all
              </Button>
            )}
          </div>
          {versions.length === 0 ? (
            <p className="text-sm">
              No versions yet. Editing the budget will create autosaves
              automatically, or click <strong>Save current as version</strong>{" "}
              for a named checkpoint.
            </p>
          ) : shown.length === 0 ? (
            <p className="text-sm">
              No named versions yet. Toggle Show autosaves to see auto
              checkpoints, or click Save current as version to add a milestone.
            </p>
          ) : (
            groups.map(([g, rows]) => (
              <div key={g}>
                <div className="text-xs font-semibold uppercase">{g}</div>
                {rows.map((v) => (
                  <div
                    key={v.id}
                    role="button"
                    tabIndex={0}
                    data-testid="version-row"
                    className={`flex items-center justify-between rounded p-1 ${selected === v.id ? "bg-muted" : ""}`}
                    onClick={() => setSelected(v.id)}
                  >
                    <div>
                      <div className={v.is_auto ? "italic" : "font-semibold"}>
                        {!v.is_auto && (
                          <Bookmark className="mr-1 inline h-3 w-3" />
                        )}
                        {versionTitle(v)}
                      </div>
                      <div className="text-xs text-muted-foreground">
                        {versionAge(new Date(String(v.created_at)), now)}{" "}
                        {String(v.created_by_email ?? "")}
                      </div>
                    </div>
                    <Button
                      size="sm"
                      variant="ghost"
                      title="Delete this version"
                      onClick={(e) => {
                        e.stopPropagation();
                        return removeOne(v);
                      }}
                    >
                      <Trash2 className="h-4 w-4" />
                    </Button>
                  </div>
                ))}
              </div>
            ))
          )}
        </div>
        <div>
          {!current ? (
            <p className="text-sm text-muted-foreground">
              Select a version on the left to preview
            </p>
          ) : (
            <VersionPreview
              current={current}
              now={now}
              busy={busy}
              removeOne={removeOne}
              restore={restore}
            />
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
