// The merch night's notes, saved when the field is left.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { Textarea } from "../../kit";
import type { Row } from "../inventory";
import { merchKeys, merchRepo as repo } from "../data";
import { toastFailure } from "./FormFields";

export function NotesSection({
  show: s,
  showId,
}: {
  show: Row;
  showId: string;
}) {
  const qc = useQueryClient();
  const [notes, setNotes] = useState<string | null>(null);
  const [savingNotes, setSavingNotes] = useState(false);
  const saveNotes = async () => {
    const text = notes ?? "";
    setNotes(null);
    if (text === String(s.merch_notes ?? "")) return;
    setSavingNotes(true);
    try {
      await repo("QuelvarTourDate").update(showId, { merch_notes: text });
      await qc.invalidateQueries({ queryKey: merchKeys.show(showId) });
    } catch (e) {
      toastFailure("Could not save notes", e);
    } finally {
      setSavingNotes(false);
    }
  };
  return (
    <section className="flex flex-col gap-1" aria-label="Notes">
      <h2 className="text-lg font-semibold">
        Notes{" "}
        {savingNotes && (
          <span className="text-xs text-muted-foreground">Saving…</span>
        )}
      </h2>
      <Textarea
        aria-label="Notes"
        rows={4}
        placeholder="Anything noteworthy about tonight — stock runs, seller mistakes, promoter admin, cash handovers…"
        value={notes ?? String(s.merch_notes ?? "")}
        onChange={(e) => setNotes(e.target.value)}
        onBlur={() => void saveNotes()}
      />
    </section>
  );
}
