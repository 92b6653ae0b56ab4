import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  Check,
  ChevronDown,
  ChevronRight,
  Pencil,
  Plus,
  Trash2,
  X,
} from "lucide-react";
import { useState } from "react";
import { Button, Input, Label, Textarea, toast } from "../../../kit";
import { failureText, repo } from "../artistData";
import {
  editedItemChanges,
  formatOffset,
  groupItems,
  itemCountLabel,
  newItemRecord,
  type Row,
} from "../templateItems";

const FRESH_MS = 30_000;

async function loadTemplates(
  artistId: string,
): Promise<{ templates: Row[]; items: Map<string, Row[]> }> {
  const templates = await repo("TaskTemplate").filter({ artist_id: artistId });
  const lists = await Promise.all(
    templates.map((t) =>
      repo("TaskTemplateItem")
        .filter({ template_id: t.id })
        .catch(() => [] as Row[]),
    ),
  );
  return { templates, items: groupItems(lists.flat()) };
}

function ItemRow({ item, onChanged }: { item: Row; onChanged(): void }) {
  const [edit, setEdit] = useState<{
    title: string;
    offset: string;
    notes: string;
  } | null>(null);
  async function save() {
    if (!edit) return;
    try {
      await repo("TaskTemplateItem").update(
        String(item.id),
        editedItemChanges(edit.title, edit.offset, edit.notes),
      );
      setEdit(null);
      onChanged();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }
  if (edit) {
    return (
      <div className="space-y-2 rounded border p-2">
        <Input
          aria-label="Item title"
          value={edit.title}
          onChange={(e) => setEdit({ ...edit, title: e.target.value })}
        />
        <Input
          aria-label="Item offset"
          type="number"
          value={edit.offset}
          onChange={(e) => setEdit({ ...edit, offset: e.target.value })}
        />
        <p className="text-xs text-muted-foreground">
          Days relative to show day
        </p>
        <Textarea
          placeholder="Notes (optional)"
          value={edit.notes}
          onChange={(e) => setEdit({ ...edit, notes: e.target.value })}
        />
        <div className="flex gap-1">
          <Button size="sm" onClick={() => save()}>
            Save
          </Button>
          <Button size="sm" variant="outline" onClick={() => setEdit(null)}>
            Cancel
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div
      className="flex cursor-pointer items-center gap-2 rounded border p-2 text-sm"
      data-testid="template-item"
      onClick={() =>
        setEdit({
          title: String(item.title ?? ""),
          offset: String(item.days_offset ?? 0),
          notes: String(item.notes ?? ""),
        })
      }
    >
      <span className="w-8 font-mono" data-testid="item-offset">
        {formatOffset(item.days_offset)}
      </span>
      <span className="flex-1">{String(item.title ?? "")}</span>
      {!!item.notes && (
        <span className="text-xs text-muted-foreground">has notes</span>
      )}
      <Button
        size="icon"
        variant="ghost"
        aria-label="Delete item"
        onClick={(e) => {
          e.stopPropagation();
          void repo("TaskTemplateItem").delete(String(item.id)).then(onChanged);
        }}
      >
        <Trash2 className="h-4 w-4" />
      </Button>
    </div>
  );
}

/** Reusable checklists of the artist, with items placed relative to a show day. */
export function TaskTemplateEditor({
  artistId,
  artistName,
}: {
  artistId: string;
  artistName: string;
}) {
  const queryClient = useQueryClient();
  const key = ["taskTemplates", artistId];
  const { data } = useQuery({
    queryKey: key,
    queryFn: () => loadTemplates(artistId),
    staleTime: FRESH_MS,
  });
  const [newName, setNewName] = useState("");
  const [open, setOpen] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(
    null,
  );
  const [item, setItem] = useState({ title: "", offset: "0" });
  const refresh = () => void queryClient.invalidateQueries({ queryKey: key });
  const templates = data?.templates ?? [];

  async function create() {
    const name = newName.trim();
    if (!name) return;
    try {
      const t = await repo("TaskTemplate").create({
        artist_id: artistId,
        name,
        applies_to_day_types: ["show_day"],
        is_active: true,
      });
      setNewName("");
      setOpen(String(t.id));
      refresh();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function rename() {
    if (!renaming || !renaming.name.trim()) return;
    await repo("TaskTemplate").update(renaming.id, {
      name: renaming.name.trim(),
    });
    setRenaming(null);
    refresh();
  }

  async function addItem(templateId: string, count: number) {
    if (!item.title.trim()) return;
    await repo("TaskTemplateItem").create(
      newItemRecord(templateId, item.title, item.offset, count),
    );
    setItem({ title: "", offset: "0" });
    refresh();
  }

  return (
    <div className="space-y-3">
      <p className="text-sm text-muted-foreground">
        Templates are reusable checklists for {artistName || "this artist"}.
        Each item has an offset relative to the show day (e.g. "-1" for the day
        before). Apply a template to a tour from the to-do panel.
      </p>
      <div className="flex gap-2">
        <Input
          placeholder="New template name (e.g. Pre-show checklist)"
          value={newName}
          onChange={(e) => setNewName(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void create()}
        />
        <Button disabled={!newName.trim()} onClick={() => create()}>
          <Plus className="mr-1 h-4 w-4" />
          New
        </Button>
      </div>
      {templates.length === 0 && (
        <p className="text-sm text-muted-foreground">
          No templates yet. Add one above.
        </p>
      )}
      {templates.map((t) => {
        const id = String(t.id);
        const items = data?.items.get(id) ?? [];
        const isOpen = open === id;
        return (
          <div
            key={id}
            className="rounded-md border"
            data-testid="task-template"
          >
            <div className="flex items-center gap-2 p-2">
              <Button
                size="icon"
                variant="ghost"
                aria-label={isOpen ? "Close template" : "Open template"}
                onClick={() => setOpen(isOpen ? null : id)}
              >
                {isOpen ? (
                  <ChevronDown className="h-4 w-4" />
                ) : (
                  <ChevronRight className="h-4 w-4" />
                )}
              </Button>
              {renaming?.id === id ? (
                <>
                  <Input
                    aria-label="Template name"
                    value={renaming.name}
                    onChange={(e) => setRenaming({ id, name: e.target.value })}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") void rename();
                      if (e.key === "Escape") setRenaming(null);
                    }}
                  />
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Save name"
                    onClick={() => rename()}
                  >
                    <Check className="h-4 w-4" />
                  </Button>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Cancel rename"
                    onClick={() => setRenaming(null)}
                  >
                    <X className="h-4 w-4" />
                  </Button>
                </>
              ) : (
                <>
                  <span className="flex-1 font-medium">
                    {String(t.name ?? "")}
                  </span>
                  <span className="text-xs text-muted-foreground">
                    {itemCountLabel(items.length)}
                  </span>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Rename template"
                    onClick={() =>
                      setRenaming({ id, name: String(t.name ?? "") })
                    }
                  >
                    <Pencil className="h-4 w-4" />
                  </Button>
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Delete template"
                    onClick={() =>
                      repo("TaskTemplate")
                        .delete(id)
                        .then(refresh, (e: unknown) =>
                          toast({
                            title: "Delete failed",
                            description: failureText(e),
                            variant: "destructive",
                          }),
                        )
                    }
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                </>
              )}
            </div>
            {isOpen && (
              <div className="space-y-2 border-t p-2">
                {items.length === 0 && (
                  <p className="text-sm text-muted-foreground">
                    No items yet — add one below.
                  </p>
                )}
                {items.map((it) => (
                  <ItemRow key={String(it.id)} item={it} onChanged={refresh} />
                ))}
                <div className="flex items-end gap-2">
                  <Input
                    aria-label="Item title"
                    placeholder="Item title (e.g. Send rider to promoter)"
                    value={item.title}
                    onChange={(e) =>
                      setItem({ ...item, title: e.target.value })
                    }
                  />
                  <div className="w-24 space-y-1">
                    <Label htmlFor={`offset-${id}`}>Offset</Label>
                    <Input
                      id={`offset-${id}`}
                      type="number"
                      value={item.offset}
                      onChange={(e) =>
                        setItem({ ...item, offset: e.target.value })
                      }
                    />
                  </div>
                  <Button
                    size="icon"
                    aria-label="Add item"
                    disabled={!item.title.trim()}
                    onClick={() => addItem(id, items.length)}
                  >
                    <Plus className="h-4 w-4" />
                  </Button>
                </div>
                <p className="text-xs text-muted-foreground">
                  Days relative to show day (-1 = day before)
                </p>
                <p className="text-xs text-muted-foreground">
                  Offset is days relative to the show: -1 = day before, 0 = day
                  of, +1 = day after.
                </p>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
