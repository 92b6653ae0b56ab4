import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Check, MessageSquare } from "lucide-react";
import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Textarea,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { webAppBaseUrl } from "../../identity";
import { api } from "../../sync";
import type { Row } from "../data";
import type { LineType } from "../../money";
import { noteEmail, noteLineDescription } from "../notes";

const log = createLogger("BudgetNotes");

/** Who leaves notes on this page, and the tour they are about. */
export interface NoteContext {
  tour: Row;
  author: { name: string | null; email: string | null };
}

/** The tour's notes (the newest 500), shared by every section under one key. */
export function useBudgetNotes(tourId: string) {
  return useQuery({
    queryKey: ["budgetNotes", tourId],
    queryFn: async () =>
      (await api.entities.BudgetNote.filter(
        { tour_id: tourId },
        "-created_date",
        500,
      )) as Row[],
    enabled: !!tourId,
    networkMode: "offlineFirst",
    staleTime: 300_000,
  });
}

/**
 * The creator's address: stored as an e-mail on older tours, else a user id looked up among the
 * artist's members (the only profiles a member may read).
 */
async function creatorAddress(tour: Row): Promise<string | null> {
  const createdBy = typeof tour.created_by === "string" ? tour.created_by : "";
  if (!createdBy) return null;
  if (createdBy.includes("@")) return createdBy;
  if (typeof tour.artist_id !== "string") return null;
  const { data } = await api.remote.rpc<{ user_id: string; email: string }[]>(
    "get_artist_member_profiles",
    { p_artist_id: tour.artist_id },
  );
  return (data ?? []).find((m) => m.user_id === createdBy)?.email ?? null;
}

export function LineNoteButton({
  lineType,
  line,
  notes,
  context,
}: {
  lineType: LineType;
  line: Row;
  notes: Row[];
  context: NoteContext;
}) {
  const qc = useQueryClient();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [saving, setSaving] = useState(false);
  const tourId = String(context.tour.id);
  const description = noteLineDescription(lineType, line);
  const refresh = () =>
    qc.invalidateQueries({ queryKey: ["budgetNotes", tourId] });

  const add = async () => {
    const note = text.trim();
    if (!note) return;
    setSaving(true);
    const author = context.author.name || context.author.email || "Unknown";
    try {
      await api.entities.BudgetNote.create({
        tour_id: tourId,
        line_item_type: lineType,
        line_item_id: line.id,
        note,
        author_name: author,
        actioned: false,
        created_date: new Date().toISOString(),
      });
    } catch (e) {
      log.error("Failed to add note", e);
      window.alert("Failed to add note");
      setSaving(false);
      return;
    }
    try {
      const to = await creatorAddress(context.tour);
      if (to)
        await api.integrations.Core.SendEmail({
          to,
          ...noteEmail({
            author,
            tourName: String(context.tour.name ?? ""),
            tourId,
            description,
            lineType,
            note,
            baseUrl: webAppBaseUrl(),
          }),
        });
    } catch (e) {
      log.error("Failed to send notification:", e);
    }
    await refresh();
    setText("");
    setSaving(false);
    setOpen(false);
  };

  const pending = notes.some((n) => !n.actioned);
  return (
    <>
      <Button
        size="sm"
        variant="ghost"
        title="Add note"
        className={pending ? "text-amber-600" : ""}
        onClick={() => setOpen(true)}
      >
        <MessageSquare className="h-4 w-4" />
        {notes.length > 0 && <span className="text-xs">{notes.length}</span>}
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Add Note</DialogTitle>
          </DialogHeader>
          <p className="text-sm">Budget Line: {description}</p>
          {notes.length > 0 && (
            <div className="flex flex-col gap-1">
              <p className="text-sm font-medium">Previous Notes:</p>
              {notes.map((n) => (
                <div
                  key={n.id}
                  data-testid="line-note"
                  className={`rounded border p-2 text-sm ${n.actioned ? "" : "bg-amber-50"}`}
                >
                  <div className="flex items-center justify-between text-xs text-muted-foreground">
                    <span>
                      {String(n.author_name ?? "")} ·{" "}
                      {new Date(
                        String(n.created_date ?? ""),
                      ).toLocaleDateString("en-US", {
                        month: "short",
                        day: "numeric",
                        year: "numeric",
                      })}
                    </span>
                    {!n.actioned && (
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Mark as actioned"
                        onClick={() =>
                          void api.entities.BudgetNote.update(n.id, {
                            actioned: true,
                          }).then(refresh)
                        }
                      >
                        <Check className="h-3 w-3" />
                      </Button>
                    )}
                  </div>
                  {String(n.note ?? "")}
                </div>
              ))}
            </div>
          )}
          <Textarea
            aria-label="Note"
            rows={4}
            placeholder="Add your note here..."
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button disabled={saving || !text.trim()} onClick={() => add()}>
              Add Note
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
