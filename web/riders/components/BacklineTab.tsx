import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import {
  Button,
  Card,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Textarea,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { deleteRecord, repo, type Row } from "../data";
import { useSection } from "../hooks/useRiderPage";
import {
  BUILT_IN_BACKLINE,
  PROVIDERS,
  backlineGroups,
  capitalise,
  customCategories,
} from "../sections";

const log = createLogger("Backline");
const NEW = {
  category: "other",
  item: "",
  qty: 1,
  provided_by: "venue",
  notes: "",
};

export function BacklineTab({
  pack,
  canEdit,
}: {
  pack: Row;
  canEdit: boolean;
}) {
  const items = useSection("RiderBackline", pack.id);
  const qc = useQueryClient();
  const [form, setForm] = useState<Record<string, unknown> | null>(null);
  const [newCategory, setNewCategory] = useState<string | null>(null);
  const list = items.data ?? [];
  const customs = customCategories(list, pack.custom_backline_categories);
  const refresh = () => qc.invalidateQueries({ queryKey: ["riders"] });

  const submit = async () => {
    if (!form || !String(form.item ?? "").trim()) return;
    const { id, ...typed } = form as Row;
    // The field holds what is typed (it may be empty for a moment); the count is settled here.
    const fields = {
      ...typed,
      qty: Math.max(1, parseInt(String(typed.qty ?? ""), 10) || 1),
    };
    if (id) await repo("RiderBackline").update(id, fields);
    else
      await repo("RiderBackline").create({ ...fields, rider_pack_id: pack.id });
    setForm(null);
    await refresh();
  };
  const addCategory = async () => {
    const name = (newCategory ?? "").trim();
    setNewCategory(null);
    if (!name || !form) return;
    setForm({ ...form, category: name });
    const known = [...BUILT_IN_BACKLINE, ...customs].some(
      (c) => c.toLowerCase() === name.toLowerCase(),
    );
    if (!known) {
      const saved = Array.isArray(pack.custom_backline_categories)
        ? (pack.custom_backline_categories as string[])
        : [];
      await repo("RiderPack")
        .update(pack.id, { custom_backline_categories: [...saved, name] })
        .catch((e) => log.error("[Backline] failed to persist category", e));
    }
  };

  return (
    <Card className="space-y-3 p-4">
      <div className="flex items-center justify-between">
        <h2 className="text-lg font-semibold">Backline Requirements</h2>
        {canEdit && (
          <Button size="sm" onClick={() => setForm({ ...NEW })}>
            Add Item
          </Button>
        )}
      </div>
      {list.length === 0 && (
        <p className="text-slate-400">No backline items added yet</p>
      )}
      {backlineGroups(list, pack.custom_backline_categories).map((g) => (
        <div key={g.name}>
          <h3 className="font-semibold">{capitalise(g.name)}</h3>
          {g.items.map((i) => (
            <div key={i.id} className="flex items-center gap-2 pl-3 text-sm">
              <span className="flex-1">
                {`${String(i.qty ?? 1)}x ${String(i.item ?? "")}`}{" "}
                <span className="text-slate-400">
                  {String(i.provided_by ?? "")}
                </span>
                {i.notes ? (
                  <span className="block whitespace-pre-line text-xs text-slate-400">
                    {String(i.notes)}
                  </span>
                ) : null}
              </span>
              {canEdit && (
                <>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Edit item"
                    onClick={() => setForm({ ...i })}
                  >
                    <Pencil />
                  </Button>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Delete item"
                    onClick={() => deleteRecord("RiderBackline", i.id, refresh)}
                  >
                    <Trash2 />
                  </Button>
                </>
              )}
            </div>
          ))}
        </div>
      ))}
      <Dialog open={!!form} onOpenChange={(v) => !v && setForm(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>
              {form?.id ? "Edit Backline Item" : "Add Backline Item"}
            </DialogTitle>
          </DialogHeader>
          {form && (
            <div className="space-y-2">
              <Label htmlFor="bl-category">Category</Label>
              {newCategory === null ? (
                <select
                  id="bl-category"
                  className="w-full rounded border border-slate-700 bg-transparent p-1"
                  value={String(form.category ?? "other")}
                  onChange={(e) =>
                    e.target.value === "__new"
                      ? setNewCategory("")
                      : setForm({ ...form, category: e.target.value })
                  }
                >
                  {[...BUILT_IN_BACKLINE, ...customs].map((c) => (
                    <option key={c} value={c}>
                      {capitalise(c)}
                    </option>
                  ))}
                  {!([...BUILT_IN_BACKLINE, ...customs] as string[]).includes(
                    String(form.category),
                  ) && (
                    <option value={String(form.category)}>
                      {String(form.category)}
                    </option>
                  )}
                  <option value="__new">+ Create new category…</option>
                </select>
              ) : (
                <div className="flex gap-2">
                  <Input
                    autoFocus
                    maxLength={40}
                    placeholder="New category name (e.g. Percussion)"
                    value={newCategory}
                    onChange={(e) => setNewCategory(e.target.value)}
                  />
                  <Button size="sm" onClick={() => addCategory()}>
                    Add
                  </Button>
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => setNewCategory(null)}
                  >
                    Cancel
                  </Button>
                </div>
              )}
              <Label htmlFor="bl-item">Item</Label>
              <Input
                id="bl-item"
                required
                placeholder="e.g. Shure SM58"
                value={String(form.item ?? "")}
                onChange={(e) => setForm({ ...form, item: e.target.value })}
              />
              <Label htmlFor="bl-qty">Quantity</Label>
              <Input
                id="bl-qty"
                type="number"
                min={1}
                value={String(form.qty ?? 1)}
                onChange={(e) => setForm({ ...form, qty: e.target.value })}
              />
              <Label htmlFor="bl-by">Provided By</Label>
              <select
                id="bl-by"
                className="w-full rounded border border-slate-700 bg-transparent p-1"
                value={String(form.provided_by ?? "venue")}
                onChange={(e) =>
                  setForm({ ...form, provided_by: e.target.value })
                }
              >
                {PROVIDERS.map((p) => (
                  <option key={p} value={p}>
                    {capitalise(p)}
                  </option>
                ))}
              </select>
              <Label htmlFor="bl-notes">Notes</Label>
              <Textarea
                id="bl-notes"
                placeholder="Optional notes — Shift+Enter for a new line"
                value={String(form.notes ?? "")}
                onChange={(e) => setForm({ ...form, notes: e.target.value })}
              />
              <Button
                disabled={!String(form.item ?? "").trim()}
                onClick={() => submit()}
              >
                {form.id ? "Update Item" : "Add Item"}
              </Button>
            </div>
          )}
        </DialogContent>
      </Dialog>
    </Card>
  );
}
