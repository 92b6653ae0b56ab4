import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import { repo } from "../data";
import {
  normaliseTemplateItems,
  templateItems,
  templateRecord,
  useTemplates,
  type TemplateItem,
} from "../templates";
import type { Row } from "../vocabulary";
import { TemplateCard, type TemplateDialogProps } from "./TemplateCard";
import { blankTemplateItem, TemplateItemEditor } from "./TemplateItemEditor";

/** What the editor holds: the template being edited ("new" for a new one or a copy). */
interface Draft {
  editing: Row | "new";
  name: string;
  description: string;
  items: TemplateItem[];
}
const emptyDraft = (): Draft => ({
  editing: "new",
  name: "",
  description: "",
  items: [blankTemplateItem()],
});

/** "Day-Sheet Templates": the tour's templates listed, created, edited, copied and deleted. */
export function ManageDialog({ ctx, open, onClose }: TemplateDialogProps) {
  const templates = useTemplates(ctx.tourId, open);
  const confirm = useConfirm();
  const [tab, setTab] = useState<"list" | "editor">("list");
  const [draft, setDraft] = useState<Draft>(emptyDraft);
  const [saving, setSaving] = useState(false);
  const toList = () => {
    setTab("list");
    setDraft(emptyDraft());
  };
  const startEdit = (t: Row | "new", copy = false) => {
    if (t === "new") setDraft(emptyDraft());
    else
      setDraft({
        editing: copy ? "new" : t,
        name: copy
          ? `${String(t.name || "Untitled")} (copy)`
          : String(t.name ?? ""),
        description: String(t.description ?? ""),
        items: templateItems(t).map((i) => ({ ...blankTemplateItem(), ...i })),
      });
    setTab("editor");
  };
  const set = (p: Partial<Draft>) => setDraft((d) => ({ ...d, ...p }));
  const kept = normaliseTemplateItems(draft.items);
  const save = async () => {
    setSaving(true);
    const record = templateRecord(
      ctx.tourId,
      draft.name,
      draft.description,
      draft.items,
    );
    try {
      if (draft.editing !== "new")
        await repo("QuelvarDaySheetTemplate").update(draft.editing.id, record);
      else
        await repo("QuelvarDaySheetTemplate").create({
          ...record,
          created_by: ctx.user.id,
        });
      toList();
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
  const remove = async (t: Row) => {
    const ok = await confirm({
      title: "Delete Template",
      message: `Delete "${String(t.name)}"? This can't be undone.`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await repo("QuelvarDaySheetTemplate").delete(t.id);
    await templates.refetch();
  };
  const patch = (i: number, p: Partial<TemplateItem>) =>
    set({
      items: draft.items.map((it, j) => (j === i ? { ...it, ...p } : it)),
    });
  const list = templates.data ?? [];
  return (
    <Dialog open={open} onOpenChange={(o) => !o && (toList(), onClose())}>
      <DialogContent className="max-h-[90vh] overflow-auto">
        <DialogHeader>
          <DialogTitle>Day-Sheet Templates</DialogTitle>
          <DialogDescription>
            Reusable schedules you can apply to any show on this tour.
          </DialogDescription>
        </DialogHeader>
        <Tabs
          value={tab}
          onValueChange={(v) => setTab(v === "editor" ? "editor" : "list")}
        >
          <TabsList>
            <TabsTrigger value="list">My Templates</TabsTrigger>
            <TabsTrigger value="editor">
              {draft.editing === "new" ? "Create Template" : "Edit Template"}
            </TabsTrigger>
          </TabsList>
          <TabsContent value="list" className="space-y-2">
            <Button size="sm" onClick={() => startEdit("new")}>
              New Template
            </Button>
            {templates.isLoading && (
              <p className="text-sm">Loading templates…</p>
            )}
            {list.length === 0 && !templates.isLoading && (
              <p className="text-sm">
                No templates yet. Create one to save a recurring day-sheet
                schedule.
              </p>
            )}
            {list.map((t) => (
              <div
                key={t.id}
                data-testid="template"
                className="flex items-center justify-between gap-2 rounded border p-2"
              >
                <TemplateCard template={t} />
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
                  <Button size="sm" variant="outline" onClick={() => remove(t)}>
                    Delete
                  </Button>
                </span>
              </div>
            ))}
          </TabsContent>
          <TabsContent value="editor" className="space-y-2">
            <Label htmlFor="tpl-name">Template Name *</Label>
            <Input
              id="tpl-name"
              placeholder="e.g. Festival day, Theatre tour day"
              value={draft.name}
              onChange={(e) => set({ name: e.target.value })}
            />
            <Label htmlFor="tpl-description">Description</Label>
            <Input
              id="tpl-description"
              placeholder="Optional — when to use this template"
              value={draft.description}
              onChange={(e) => set({ description: e.target.value })}
            />
            <div className="flex items-center justify-between">
              <span className="font-medium">Schedule Items</span>
              <Button
                size="sm"
                variant="outline"
                onClick={() =>
                  set({ items: [...draft.items, blankTemplateItem()] })
                }
              >
                Add Item
              </Button>
            </div>
            {draft.items.map((it, i) => (
              <TemplateItemEditor
                key={i}
                item={it}
                onlyOne={draft.items.length === 1}
                onChange={(p) => patch(i, p)}
                onRemove={() =>
                  set({ items: draft.items.filter((_, j) => j !== i) })
                }
              />
            ))}
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={toList}>
                Cancel
              </Button>
              <Button
                disabled={saving || !draft.name.trim() || kept.length === 0}
                onClick={() => save()}
              >
                {saving
                  ? "Saving…"
                  : draft.editing === "new"
                    ? "Save Template"
                    : "Update Template"}
              </Button>
            </div>
          </TabsContent>
        </Tabs>
      </DialogContent>
    </Dialog>
  );
}
