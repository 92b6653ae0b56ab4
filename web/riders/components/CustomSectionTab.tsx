import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import {
  Button,
  Card,
  Input,
  Label,
  RichTextDisplay,
  RichTextEditor,
  toast,
  useConfirm,
  useOnce,
} from "../../kit";
import { repo, type Row } from "../data";

export function CustomSectionTab({
  section,
  canEdit,
  onDeleted,
}: {
  section: Row;
  canEdit: boolean;
  onDeleted: () => void;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [title, setTitle] = useState<string | null>(null);
  const [body, setBody] = useState<string | null>(null);
  const refresh = () =>
    qc.invalidateQueries({
      queryKey: ["riders", "section", "RiderCustomSection"],
    });
  const current = String(section.title ?? "");
  // Enter and the blur that may follow it save the name once.
  const { run: rename } = useOnce(async () => {
    const next = (title ?? "").trim();
    if (!next || next === current) return setTitle(null);
    try {
      await repo("RiderCustomSection").update(section.id, { title: next });
    } catch (e) {
      // The name typed stays in its field, to be saved again.
      toast({
        variant: "destructive",
        title: "Could not rename the section",
        description: e instanceof Error ? e.message : String(e),
      });
      return;
    }
    setTitle(null);
    await refresh();
  });
  const remove = async () => {
    const ok = await confirm({
      title: `Delete "${current}"?`,
      message: "This section and its contents will be removed from the rider.",
      destructive: true,
    });
    if (!ok) return;
    try {
      await repo("RiderCustomSection").delete(section.id);
      toast({ title: `Deleted "${current}"` });
      onDeleted();
      await refresh();
    } catch {
      toast({ variant: "destructive", title: "Delete failed" });
    }
  };
  return (
    <Card className="space-y-3 p-4">
      <div className="flex items-center gap-2">
        {title !== null ? (
          <Input
            autoFocus
            aria-label="Section name"
            maxLength={60}
            value={title}
            onChange={(e) => setTitle(e.target.value)}
            onBlur={() => void rename()}
            onKeyDown={(e) => {
              if (e.key === "Enter") void rename();
              if (e.key === "Escape") setTitle(null);
            }}
          />
        ) : (
          <h2 className="flex-1 text-lg font-semibold">
            {current || "Untitled"}
          </h2>
        )}
        {canEdit && title === null && (
          <>
            <Button
              size="icon"
              variant="ghost"
              aria-label="Rename section"
              onClick={() => setTitle(current)}
            >
              <Pencil />
            </Button>
            <Button
              size="icon"
              variant="ghost"
              aria-label="Delete section"
              onClick={() => remove()}
            >
              <Trash2 />
            </Button>
          </>
        )}
      </div>
      <Label>Content</Label>
      {canEdit ? (
        <RichTextEditor
          advanced
          placeholder="Add anything you'd like included in the exported rider PDF. Format with bold / italic / sizes / highlight to emphasise key points."
          value={body ?? String(section.body ?? "")}
          onChange={setBody}
          onBlur={() => {
            if (body !== null && body !== String(section.body ?? ""))
              void repo("RiderCustomSection")
                .update(section.id, { body })
                .then(refresh);
          }}
        />
      ) : (
        <RichTextDisplay content={String(section.body ?? "")} />
      )}
      {canEdit && (
        <p className="text-xs text-slate-400">
          Autosaves when you tab / click away.
        </p>
      )}
    </Card>
  );
}
