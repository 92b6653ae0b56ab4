// The tour's name on its dashboard: a click renames it for a user who may edit; Enter or the
// tick saves, Escape or the cross cancels.
import { Check, X } from "lucide-react";
import { useState } from "react";
import { Button, toast, useOnce } from "../../kit";
import { messageOf } from "../../data/logger";
import { api } from "../../sync";

export function TourNameEditor({
  tourId,
  name,
  mayEdit,
  onSaved,
}: {
  tourId: string;
  name: string;
  mayEdit: boolean;
  /** Reads the tour again once its new name is stored. */
  onSaved: () => Promise<unknown>;
}) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const saveName = async () => {
    const next = (renaming ?? "").trim();
    if (!next) return;
    try {
      await api.entities.Tour.update(tourId, { name: next });
    } catch (e) {
      toast({
        title: "Could not rename the tour",
        description: messageOf(e),
        variant: "destructive",
      });
      return;
    }
    setRenaming(null);
    await onSaved();
  };
  // Enter pressed twice and a double click on the tick store the name once.
  const saving = useOnce(saveName);
  return renaming !== null ? (
    <span className="flex items-center gap-2">
      <input
        aria-label="Tour name"
        autoFocus
        className="rounded border px-2 py-1 text-black"
        value={renaming}
        onChange={(e) => setRenaming(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") void saving.run();
          if (e.key === "Escape") setRenaming(null);
        }}
      />
      <Button
        variant="ghost"
        size="icon"
        className="h-6 w-6"
        aria-label="Save name"
        onClick={() => saving.run()}
      >
        <Check className="h-4 w-4" />
      </Button>
      <button
        type="button"
        aria-label="Cancel rename"
        onClick={() => setRenaming(null)}
      >
        <X className="h-4 w-4" />
      </button>
    </span>
  ) : (
    <h1
      className="text-2xl font-bold"
      title={mayEdit ? "Click to rename tour" : undefined}
      onClick={() => mayEdit && setRenaming(name)}
    >
      {name}
    </h1>
  );
}
