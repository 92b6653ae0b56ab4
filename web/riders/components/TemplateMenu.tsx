import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Loader2, Trash2 } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  Input,
  Label,
  Textarea,
  toast,
  useConfirm,
} from "../../kit";
import { api } from "../../sync";
import type { Row } from "../data";
import {
  applyTemplateToPack,
  snapshotPackToTemplateData,
  type TemplateData,
} from "../templates";

const errorText = (e: unknown, fallback: string) =>
  (e instanceof Error && e.message) || fallback;

export function TemplateMenu({
  pack,
  canEdit,
  userId,
}: {
  pack: Row;
  canEdit: boolean;
  userId?: string;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [saveOpen, setSaveOpen] = useState(false);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [busy, setBusy] = useState(false);
  const [applying, setApplying] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const templates = useQuery({
    queryKey: ["riders", "templates"],
    queryFn: async () =>
      (((await api.entities.RiderTemplate.list()) as Row[]) ?? []).sort(
        (a, b) => String(a.name).localeCompare(String(b.name)),
      ),
  });

  const save = async () => {
    setBusy(true);
    try {
      const data = await snapshotPackToTemplateData(pack);
      await api.entities.RiderTemplate.create({
        name: name.trim(),
        description: description.trim() || null,
        created_by: userId ?? null,
        artist_id: null,
        is_system_template: false,
        template_data: data as Record<string, unknown>,
      });
      toast({ title: `Template "${name.trim()}" saved` });
      await qc.invalidateQueries({ queryKey: ["riders", "templates"] });
      setSaveOpen(false);
      setName("");
      setDescription("");
    } catch (e) {
      // The dialog stays open with what was typed, to be saved again.
      toast({
        variant: "destructive",
        title: "Failed to save template",
        description: errorText(e, ""),
      });
    } finally {
      setBusy(false);
    }
  };

  const apply = async (t: Row) => {
    const ok = await confirm({
      title: `Apply "${String(t.name)}"?`,
      message:
        "This replaces the current pack's channels, backline, hospitality, and notes with the template's contents. Contacts and attachments are untouched.",
      confirmText: "Apply template",
      destructive: true,
    });
    if (!ok) return;
    setApplying(true);
    try {
      await applyTemplateToPack(pack, (t.template_data as TemplateData) ?? {});
      toast({ title: `Applied template "${String(t.name)}"` });
    } catch (e) {
      toast({
        variant: "destructive",
        title: errorText(e, "Failed to apply template"),
      });
    } finally {
      setApplying(false);
      await qc.invalidateQueries({ queryKey: ["riders"] });
    }
  };

  const remove = async (t: Row) => {
    const ok = await confirm({
      title: `Delete "${String(t.name)}"?`,
      message:
        "This removes the template from your account. Any rider packs already built from it are untouched.",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    setDeleting(t.id);
    try {
      await api.entities.RiderTemplate.delete(t.id);
      toast({ title: `Deleted template "${String(t.name)}"` });
      await qc.invalidateQueries({ queryKey: ["riders", "templates"] });
    } catch (e) {
      toast({
        variant: "destructive",
        title: errorText(e, "Failed to delete template"),
      });
    } finally {
      setDeleting(null);
    }
  };

  const list = templates.data ?? [];
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline">Templates</Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" className="w-72">
          {canEdit && (
            <>
              <DropdownMenuItem onSelect={() => setSaveOpen(true)}>
                Save current as template…
              </DropdownMenuItem>
              <DropdownMenuSeparator />
            </>
          )}
          <DropdownMenuLabel>Apply template</DropdownMenuLabel>
          {list.length === 0 && (
            <DropdownMenuItem disabled>No templates yet</DropdownMenuItem>
          )}
          {list.map((t) => (
            <div key={t.id} className="flex items-center">
              <DropdownMenuItem
                className="flex-1 flex-col items-start"
                disabled={!canEdit || applying}
                onSelect={() => void apply(t)}
              >
                <span>{String(t.name)}</span>
                {t.description ? (
                  <span className="text-xs text-slate-400">
                    {String(t.description)}
                  </span>
                ) : null}
              </DropdownMenuItem>
              {t.created_by === userId && !t.is_system_template && (
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Delete template"
                  title="Delete template"
                  onClick={() => remove(t)}
                >
                  {deleting === t.id ? (
                    <Loader2 className="animate-spin" />
                  ) : (
                    <Trash2 />
                  )}
                </Button>
              )}
            </div>
          ))}
        </DropdownMenuContent>
      </DropdownMenu>
      <Dialog open={saveOpen} onOpenChange={setSaveOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Save as rider template</DialogTitle>
            <DialogDescription>
              Snapshots this pack&apos;s channels, backline, hospitality and
              notes. Contacts and attachments are not included so you can reuse
              the template across any of your artists.
            </DialogDescription>
          </DialogHeader>
          <Label htmlFor="tpl-name">Name</Label>
          <Input
            id="tpl-name"
            maxLength={80}
            placeholder="e.g. 5-piece rock band"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <Label htmlFor="tpl-desc">Description (optional)</Label>
          <Textarea
            id="tpl-desc"
            rows={2}
            maxLength={300}
            placeholder="Notes about what this template covers…"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
          <DialogFooter>
            <Button variant="outline" onClick={() => setSaveOpen(false)}>
              Cancel
            </Button>
            <Button disabled={!name.trim() || busy} onClick={() => save()}>
              Save template
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
