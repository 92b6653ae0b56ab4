import { useEffect, useState } from "react";
import { GripVertical, Plus, X } from "lucide-react";
import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import {
  nextChannelNumber,
  syncCandidates,
  type SyncCandidate,
} from "../channels";
import { repo, type Row } from "../data";
import { labelsById, loadManifest } from "../stagePlot/catalogue";
import { readDrawing } from "../stagePlot/plotModel";

const log = createLogger("SyncChannels");
type Candidate = SyncCandidate & { ticked: boolean; open: boolean };
const plural = (n: number, one: string) => `${n} ${n === 1 ? one : `${one}s`}`;

export function SyncChannelsDialog({
  open,
  onOpenChange,
  pack,
  plot,
  channels,
  onAdded,
}: {
  open: boolean;
  onOpenChange: (v: boolean) => void;
  pack: Row;
  plot: Row | null;
  channels: Row[];
  onAdded: () => void;
}) {
  const [rows, setRows] = useState<Candidate[]>([]);
  const [adding, setAdding] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [drag, setDrag] = useState<number | null>(null);
  useEffect(() => {
    if (!open) return;
    let alive = true;
    const build = (labels: Map<string, string>) => {
      const c = syncCandidates(
        readDrawing(plot?.canvas_json).objects,
        channels,
        labels,
      );
      if (alive)
        setRows(c.map((x) => ({ ...x, ticked: true, open: c.length === 1 })));
    };
    loadManifest().then(
      (m) => build(labelsById(m)),
      () => build(new Map()),
    );
    return () => {
      alive = false;
    };
  }, [open, plot, channels]);

  const names = (r: Candidate) => r.names.filter((n) => n.trim());
  const ticked = rows.filter((r) => r.ticked);
  const total = ticked.reduce((s, r) => s + names(r).length, 0);
  const set = (i: number, patch: Partial<Candidate>) =>
    setRows((rs) => rs.map((r, j) => (j === i ? { ...r, ...patch } : r)));

  const add = async () => {
    setAdding(true);
    setFailure(null);
    let n = nextChannelNumber(channels);
    const records = ticked.flatMap((r) =>
      names(r).map((name) => ({
        rider_pack_id: pack.id,
        channel_number: n++,
        source_name: name.trim(),
        mic_di: "",
        phantom: false,
        linked_plot_object_id: r.objectId,
      })),
    );
    try {
      await repo("RiderChannel").bulkCreate(records);
      log.info(`[SyncChannels] Added ${records.length} channel(s) from plot`);
      onOpenChange(false);
      onAdded();
    } catch (e) {
      log.error("Bulk add failed:", e);
      // The dialog stays with its rows for another try.
      setFailure(`Could not add the channels: ${messageOf(e)}`);
    } finally {
      setAdding(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[85vh] overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Sync channels from stage plot</DialogTitle>
        </DialogHeader>
        {!plot ? (
          <p>
            No stage plot saved yet for this rider. Add icons to the plot first.
          </p>
        ) : rows.length === 0 ? (
          <p>
            Every icon on the plot either already has linked channels, or
            doesn&apos;t produce audio.
          </p>
        ) : (
          <>
            <p className="text-sm text-slate-400">
              Tick what to add. Channel counts are suggested defaults — click
              the row to edit names or add/remove channels.
            </p>
            <ul className="space-y-1">
              {rows.map((r, i) => (
                <li
                  key={r.objectId}
                  data-testid="sync-row"
                  className="rounded border border-slate-700 p-2"
                  onDragOver={(e) => e.preventDefault()}
                  onDrop={() => {
                    if (drag === null || drag === i) return;
                    setRows((rs) => {
                      const n = [...rs];
                      const [m] = n.splice(drag, 1);
                      n.splice(i, 0, m!);
                      return n;
                    });
                    setDrag(null);
                  }}
                >
                  <div className="flex items-center gap-2">
                    <span
                      draggable
                      title="Drag to reorder"
                      onDragStart={() => setDrag(i)}
                      className="cursor-grab"
                    >
                      <GripVertical className="h-4 w-4" />
                    </span>
                    <Checkbox
                      checked={r.ticked}
                      onCheckedChange={(v) => set(i, { ticked: v === true })}
                      aria-label={r.label}
                    />
                    <button
                      type="button"
                      className="flex-1 text-left"
                      onClick={() => set(i, { open: !r.open })}
                    >
                      {r.label}{" "}
                      <span className="text-slate-400">
                        {plural(names(r).length, "channel")}
                      </span>
                    </button>
                  </div>
                  {r.open && (
                    <div className="mt-2 space-y-1 pl-8">
                      {r.names.map((name, k) => (
                        <div key={k} className="flex items-center gap-1">
                          <span className="w-5 text-xs">{k + 1}</span>
                          <Input
                            aria-label="Channel name"
                            value={name}
                            onChange={(e) =>
                              set(i, {
                                names: r.names.map((x, j) =>
                                  j === k ? e.target.value : x,
                                ),
                              })
                            }
                          />
                          <Button
                            size="icon"
                            variant="ghost"
                            title="Remove this channel"
                            onClick={() =>
                              set(i, {
                                names: r.names.filter((_, j) => j !== k),
                              })
                            }
                          >
                            <X />
                          </Button>
                        </div>
                      ))}
                      <Button
                        size="sm"
                        variant="ghost"
                        onClick={() => set(i, { names: [...r.names, ""] })}
                      >
                        <Plus /> Add channel
                      </Button>
                    </div>
                  )}
                </li>
              ))}
            </ul>
          </>
        )}
        {failure && (
          <p role="alert" className="text-sm text-red-500">
            {failure}
          </p>
        )}
        <DialogFooter className="flex items-center gap-2">
          {rows.length > 0 && (
            <>
              <Button
                variant="ghost"
                onClick={() =>
                  setRows((rs) =>
                    rs.map((r) => ({
                      ...r,
                      ticked: ticked.length !== rs.length,
                    })),
                  )
                }
              >
                {ticked.length === rows.length ? "Untick all" : "Tick all"}
              </Button>
              <span className="text-sm">{`${plural(ticked.length, "icon")} · ${plural(total, "channel")}`}</span>
            </>
          )}
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          {rows.length > 0 && (
            <Button
              disabled={total === 0 || adding}
              onClick={() => add()}
            >{`Add ${total}`}</Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
