import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  toast,
  useConfirm,
} from "../../app/kit";
import { repo, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import {
  applyTemplate,
  normaliseTemplateItems,
  templateItems,
  type TemplateItem,
} from "../templates";
import { DATE_OFFSETS, getItemTypeOptions, type Row } from "../vocabulary";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const itemsOf = templateItems;

function useTemplates(tourId: string, open: boolean) {
  return useQuery({
    queryKey: ["quelvarTemplates", tourId],
    queryFn: () => repo("QuelvarDaySheetTemplate").filter({ tour_id: tourId }),
    enabled: open,
    staleTime: 30_000,
    networkMode: "offlineFirst",
  });
}

/** The schedule's "Templates" menu: apply (editors) and manage (tour admins). */
export function TemplatesMenu({ ctx }: { ctx: DayContext }) {
  const [which, setWhich] = useState<"" | "menu" | "apply" | "manage">("");
  return (
    <div className="relative">
      <Button
        size="sm"
        variant="outline"
        onClick={() => setWhich(which ? "" : "menu")}
      >
        Templates
      </Button>
      {which === "menu" && (
        <div
          role="menu"
          className="absolute z-10 mt-1 rounded border bg-popover p-1 text-popover-foreground shadow"
        >
          <button
            role="menuitem"
            className="block w-full px-2 py-1 text-left"
            onClick={() => setWhich("apply")}
          >
            Apply Template
          </button>
          {ctx.permission === "admin" && (
            <button
              role="menuitem"
              className="block w-full px-2 py-1 text-left"
              onClick={() => setWhich("manage")}
            >
              Manage Templates
            </button>
          )}
        </div>
      )}
      <ApplyDialog
        ctx={ctx}
        open={which === "apply"}
        onClose={() => setWhich("")}
      />
      <ManageDialog
        ctx={ctx}
        open={which === "manage"}
        onClose={() => setWhich("")}
      />
    </div>
  );
}

function ApplyDialog({
  ctx,
  open,
  onClose,
}: {
  ctx: DayContext;
  open: boolean;
  onClose: () => void;
}) {
  const templates = useTemplates(ctx.tourId, open);
  const refresh = useRefresh();
  const [chosen, setChosen] = useState<string | null>(null);
  const [range, setRange] = useState(false);
  const [from, setFrom] = useState(ctx.date.date);
  const [to, setTo] = useState(ctx.date.date);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(
    null,
  );
  const [busy, setBusy] = useState(false);
  // The range starts at the date the dialog is opened on, not where it was last left.
  const showDate = ctx.date.date;
  useEffect(() => {
    if (!open) return;
    setFrom(showDate);
    setTo(showDate);
  }, [open, showDate]);
  const template = templates.data?.find((t) => t.id === chosen);
  const targets = range
    ? ctx.dates.filter((d) => d.date >= from && d.date <= to)
    : [ctx.date];
  const reset = () => {
    setChosen(null);
    setRange(false);
    setResult(null);
    onClose();
  };
  const apply = async () => {
    setBusy(true);
    const r = await applyTemplate(template ?? null, targets, ctx.tourId);
    setResult(
      r.error
        ? { ok: false, text: r.error }
        : {
            ok: true,
            text: `Added ${plural(r.created, "item")} across ${plural(targets.length, "show")}.`,
          },
    );
    setBusy(false);
    await refresh("QuelvarScheduleItem");
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && reset()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Apply Day-Sheet Template</DialogTitle>
          <DialogDescription>
            Pick a template and target — items are appended to the show's
            existing schedule.
          </DialogDescription>
        </DialogHeader>
        <Label>Template</Label>
        {(templates.data ?? []).length === 0 && !templates.isLoading && (
          <p className="text-sm">
            No templates saved on this tour yet. Open <b>Manage Templates</b> to
            create one.
          </p>
        )}
        {(templates.data ?? []).map((t) => (
          <button
            key={t.id}
            type="button"
            aria-pressed={chosen === t.id}
            onClick={() => setChosen(t.id)}
            className={`block w-full rounded border p-2 text-left ${chosen === t.id ? "border-orange-500" : ""}`}
          >
            <div className="font-medium">{String(t.name)}</div>
            <div className="text-xs">{plural(itemsOf(t).length, "item")}</div>
          </button>
        ))}
        <Label>Apply to</Label>
        <label className="flex gap-2 text-sm">
          <input
            type="radio"
            checked={!range}
            onChange={() => setRange(false)}
          />
          This show ({ctx.date.name || "Current show"})
        </label>
        <label className="flex gap-2 text-sm">
          <input type="radio" checked={range} onChange={() => setRange(true)} />
          Show range
        </label>
        {range && (
          <div className="flex gap-2">
            <Label>
              From{" "}
              <Input
                type="date"
                value={from}
                onChange={(e) => setFrom(e.target.value)}
              />
            </Label>
            <Label>
              To{" "}
              <Input
                type="date"
                value={to}
                onChange={(e) => setTo(e.target.value)}
              />
            </Label>
          </div>
        )}
        {range && (
          <p className="text-sm">{plural(targets.length, "show")} in range</p>
        )}
        {result && (
          <p className={result.ok ? "text-green-600" : "text-red-600"}>
            {result.text}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={reset}>
            {result?.ok ? "Close" : "Cancel"}
          </Button>
          <Button
            disabled={
              busy ||
              !template ||
              itemsOf(template).length === 0 ||
              targets.length === 0
            }
            onClick={() => void apply()}
          >
            {busy
              ? "Applying…"
              : targets.length
                ? `Apply to ${plural(targets.length, "show")}`
                : "Apply Template"}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

const blankItem = (): TemplateItem => ({
  title: "",
  start_time: "",
  end_time: null,
  description: null,
  item_type: "general",
  travel_sub_type: null,
  date_offset: "day_of",
});

function ManageDialog({
  ctx,
  open,
  onClose,
}: {
  ctx: DayContext;
  open: boolean;
  onClose: () => void;
}) {
  const templates = useTemplates(ctx.tourId, open);
  const confirm = useConfirm();
  const [editing, setEditing] = useState<Row | null | "new">(null);
  const [name, setName] = useState("");
  const [items, setItems] = useState<TemplateItem[]>([blankItem()]);
  const [saving, setSaving] = useState(false);
  const startEdit = (t: Row | "new", copy = false) => {
    setEditing(copy ? "new" : t);
    setName(
      t === "new"
        ? ""
        : copy
          ? `${String(t.name || "Untitled")} (copy)`
          : String(t.name ?? ""),
    );
    setItems(t === "new" ? [blankItem()] : itemsOf(t));
  };
  const kept = normaliseTemplateItems(items);
  const save = async () => {
    setSaving(true);
    const record = {
      tour_id: ctx.tourId,
      name: name.trim(),
      template_data: { items: kept },
    };
    try {
      if (editing && editing !== "new")
        await repo("QuelvarDaySheetTemplate").update(editing.id, record);
      else
        await repo("QuelvarDaySheetTemplate").create({
          ...record,
          created_by: ctx.user.id,
        });
      setEditing(null);
      await templates.refetch();
    } catch (e) {
      // The editor stays open with what was typed.
      toast({
        variant: "destructive",
        title: "Could not save the template",
        description: String((e as Error)?.message ?? e),
      });
    } finally {
      setSaving(false);
    }
  };
  const patch = (i: number, p: Partial<TemplateItem>) =>
    setItems(items.map((it, j) => (j === i ? { ...it, ...p } : it)));
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !o && (setEditing(null), onClose())}
    >
      <DialogContent className="max-h-[90vh] overflow-auto">
        <DialogHeader>
          <DialogTitle>Day-Sheet Templates</DialogTitle>
          <DialogDescription>
            Reusable schedules you can apply to any show on this tour.
          </DialogDescription>
        </DialogHeader>
        {editing === null ? (
          <div className="space-y-2">
            <Button size="sm" onClick={() => startEdit("new")}>
              New Template
            </Button>
            {(templates.data ?? []).length === 0 && !templates.isLoading && (
              <p className="text-sm">
                No templates yet. Create one to save a recurring day-sheet
                schedule.
              </p>
            )}
            {(templates.data ?? []).map((t) => (
              <div
                key={t.id}
                className="flex items-center justify-between rounded border p-2"
              >
                <span>
                  {String(t.name)} · {plural(itemsOf(t).length, "item")}
                </span>
                <span className="flex gap-1">
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() => startEdit(t)}
                  >
                    Edit
                  </Button>
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() => startEdit(t, true)}
                  >
                    Duplicate
                  </Button>
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() =>
                      void (async () => {
                        const ok = await confirm({
                          title: "Delete Template",
                          message: `Delete "${String(t.name)}"? This can't be undone.`,
                          confirmText: "Delete",
                          destructive: true,
                        });
                        if (!ok) return;
                        await repo("QuelvarDaySheetTemplate").delete(t.id);
                        await templates.refetch();
                      })()
                    }
                  >
                    Delete
                  </Button>
                </span>
              </div>
            ))}
          </div>
        ) : (
          <div className="space-y-2">
            <Label htmlFor="tpl-name">Template Name *</Label>
            <Input
              id="tpl-name"
              placeholder="e.g. Festival day, Theatre tour day"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
            <div className="flex items-center justify-between">
              <span className="font-medium">Schedule Items</span>
              <Button
                size="sm"
                variant="outline"
                onClick={() => setItems([...items, blankItem()])}
              >
                Add Item
              </Button>
            </div>
            {items.map((it, i) => (
              <div
                key={i}
                className="grid grid-cols-2 gap-1 rounded border p-2"
                data-testid="template-item"
              >
                <Input
                  aria-label="Title"
                  placeholder="e.g. Quelvar"
                  value={it.title}
                  onChange={(e) => patch(i, { title: e.target.value })}
                />
                <select
                  aria-label="Type"
                  className="rounded border p-1 text-slate-900"
                  value={it.item_type}
                  onChange={(e) => patch(i, { item_type: e.target.value })}
                >
                  {getItemTypeOptions().map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
                <Input
                  aria-label="Start *"
                  type="time"
                  value={it.start_time}
                  onChange={(e) => patch(i, { start_time: e.target.value })}
                />
                <Input
                  aria-label="End"
                  type="time"
                  value={it.end_time ?? ""}
                  onChange={(e) =>
                    patch(i, { end_time: e.target.value || null })
                  }
                />
                <select
                  aria-label="Day"
                  className="rounded border p-1 text-slate-900"
                  value={it.date_offset}
                  onChange={(e) => patch(i, { date_offset: e.target.value })}
                >
                  {DATE_OFFSETS.map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
                <Button
                  size="sm"
                  variant="ghost"
                  disabled={items.length === 1}
                  onClick={() => setItems(items.filter((_, j) => j !== i))}
                >
                  Remove item
                </Button>
              </div>
            ))}
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={() => setEditing(null)}>
                Cancel
              </Button>
              <Button
                disabled={saving || !name.trim() || kept.length === 0}
                onClick={() => void save()}
              >
                {saving
                  ? "Saving…"
                  : editing === "new"
                    ? "Save Template"
                    : "Update Template"}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
