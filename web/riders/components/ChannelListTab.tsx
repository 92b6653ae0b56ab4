import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { GripVertical, Trash2 } from "lucide-react";
import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Textarea,
  toast,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { STAND_LABELS, nextChannelNumber, renumber } from "../channels";
import { deleteRecord, readSection, repo, type Row } from "../data";
import { useSection } from "../hooks/useRiderPage";
import { SyncChannelsDialog } from "./SyncChannelsDialog";

const log = createLogger("ChannelList");
const TEXT_COLUMNS = [
  ["source_name", "Source"],
  ["mic_di", "Mic/DI"],
] as const;

function Cell({
  value,
  canEdit,
  onSave,
}: {
  value: unknown;
  canEdit: boolean;
  /** Resolves to whether the value was stored. */
  onSave: (v: string) => Promise<boolean>;
}) {
  const [edit, setEdit] = useState<string | null>(null);
  if (edit !== null)
    return (
      <Input
        autoFocus
        value={edit}
        onChange={(e) => setEdit(e.target.value)}
        onBlur={() => {
          if (edit === String(value ?? "")) return setEdit(null);
          // A value that could not be stored stays in its cell, to be saved again.
          void onSave(edit).then((saved) => saved && setEdit(null));
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
          if (e.key === "Escape") setEdit(null);
        }}
      />
    );
  const text = String(value ?? "");
  return canEdit ? (
    <button
      type="button"
      className="w-full text-left"
      onClick={() => setEdit(text)}
    >
      {text || <span className="text-slate-500">Click to edit</span>}
    </button>
  ) : (
    <span>{text || "-"}</span>
  );
}

function StandCell({
  value,
  canEdit,
  onSave,
}: {
  value: unknown;
  canEdit: boolean;
  onSave: (v: string) => void;
}) {
  const [other, setOther] = useState<string | null>(null);
  const v = String(value ?? "");
  if (!canEdit) return <span>{STAND_LABELS[v] ?? (v || "-")}</span>;
  if (other !== null)
    return (
      <Input
        autoFocus
        placeholder="Enter custom stand type"
        value={other}
        onChange={(e) => setOther(e.target.value)}
        onBlur={() => {
          if (other.trim()) onSave(other.trim());
          setOther(null);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
          if (e.key === "Escape") setOther(null);
        }}
      />
    );
  const known = v in STAND_LABELS;
  return (
    <select
      aria-label="Stand"
      className="rounded bg-transparent text-sm"
      value={known ? v : v ? "__typed" : ""}
      onChange={(e) =>
        e.target.value === "__other" ? setOther("") : onSave(e.target.value)
      }
    >
      <option value="">Select</option>
      {Object.entries(STAND_LABELS).map(([k, l]) => (
        <option key={k} value={k}>
          {l}
        </option>
      ))}
      {!known && v && <option value="__typed">{v}</option>}
      <option value="__other">Other...</option>
    </select>
  );
}

export function ChannelListTab({
  pack,
  canEdit,
}: {
  pack: Row;
  canEdit: boolean;
}) {
  const channels = useSection("RiderChannel", pack.id);
  const plot = useQuery({
    queryKey: ["riders", "plotForChannels", pack.id],
    queryFn: async () =>
      (await readSection("RiderStagePlot", pack.id))[0] ?? null,
    staleTime: 30_000,
  });
  const qc = useQueryClient();
  const [multi, setMulti] = useState<string | null>(null);
  const [sync, setSync] = useState(false);
  const [drag, setDrag] = useState<number | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const list = channels.data ?? [];
  const refresh = () =>
    qc.invalidateQueries({ queryKey: ["riders", "section", "RiderChannel"] });
  const update = (id: string, changes: Row | Record<string, unknown>) =>
    repo("RiderChannel")
      .update(id, changes)
      .then(
        () => true,
        (e: unknown) => {
          log.error("save failed:", e);
          toast({
            variant: "destructive",
            title: "Could not save the channel",
            description: messageOf(e),
          });
          return false;
        },
      )
      .finally(refresh);
  const count = Math.max(1, Math.min(50, parseInt(multi ?? "", 10) || 1));
  const first = nextChannelNumber(list);

  const addMany = async (n: number) => {
    await repo("RiderChannel").bulkCreate(
      Array.from({ length: n }, (_, i) => ({
        rider_pack_id: pack.id,
        channel_number: first + i,
        source_name: "",
        mic_di: "",
        phantom: false,
      })),
    );
    await refresh();
  };

  const drop = async (to: number) => {
    if (drag === null || drag === to) return;
    const order = [...list];
    const [moved] = order.splice(drag, 1);
    order.splice(to, 0, moved!);
    setDrag(null);
    for (const c of renumber(order))
      await repo("RiderChannel")
        .update(c.id, { channel_number: c.channel_number })
        .catch(() => undefined);
    await refresh();
  };

  return (
    <div className="space-y-3">
      {canEdit && (
        <div className="flex gap-2">
          <Button size="sm" onClick={() => addMany(1)}>
            Add One
          </Button>
          <Button size="sm" variant="outline" onClick={() => setMulti("5")}>
            Add Multiple
          </Button>
          <Button
            size="sm"
            variant="outline"
            title="Pick icons from the stage plot and add them as channels"
            onClick={() => setSync(true)}
          >
            Sync from plot
          </Button>
        </div>
      )}
      {list.length === 0 ? (
        <p className="text-slate-400">No channels added yet</p>
      ) : (
        <table className="w-full text-sm" data-testid="channel-table">
          <thead>
            <tr className="text-left">
              {canEdit && <th />}
              <th>#</th>
              <th>Source</th>
              <th>Mic/DI</th>
              <th>Stand</th>
              <th>48V</th>
              <th>Insert</th>
              <th>Notes</th>
              {canEdit && <th />}
            </tr>
          </thead>
          <tbody>
            {list.map((c, i) => (
              <tr
                key={c.id}
                data-testid="channel-row"
                onDragOver={(e) => e.preventDefault()}
                onDrop={() => void drop(i)}
                className="border-t border-slate-800"
              >
                {canEdit && (
                  <td
                    draggable
                    onDragStart={() => setDrag(i)}
                    className="cursor-grab"
                  >
                    <GripVertical className="h-4 w-4" />
                  </td>
                )}
                <td>{String(c.channel_number ?? "")}</td>
                {TEXT_COLUMNS.map(([k]) => (
                  <td key={k}>
                    <Cell
                      value={c[k]}
                      canEdit={canEdit}
                      onSave={(v) => update(c.id, { [k]: v })}
                    />
                  </td>
                ))}
                <td>
                  <StandCell
                    value={c.stand}
                    canEdit={canEdit}
                    onSave={(v) => void update(c.id, { stand: v })}
                  />
                </td>
                <td>
                  {canEdit ? (
                    <Checkbox
                      checked={!!c.phantom}
                      aria-label="48V"
                      onCheckedChange={(v) =>
                        void update(c.id, { phantom: v === true })
                      }
                    />
                  ) : c.phantom ? (
                    "Yes"
                  ) : (
                    "-"
                  )}
                </td>
                <td>
                  <Cell
                    value={c.insert}
                    canEdit={canEdit}
                    onSave={(v) => update(c.id, { insert: v })}
                  />
                </td>
                <td>
                  <Cell
                    value={c.notes}
                    canEdit={canEdit}
                    onSave={(v) => update(c.id, { notes: v })}
                  />
                </td>
                {canEdit && (
                  <td>
                    <Button
                      size="icon"
                      variant="ghost"
                      aria-label="Delete channel"
                      onClick={() =>
                        deleteRecord("RiderChannel", c.id, refresh)
                      }
                    >
                      <Trash2 />
                    </Button>
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div>
        <Label htmlFor="channel-notes">Notes</Label>
        <Textarea
          id="channel-notes"
          disabled={!canEdit}
          placeholder="General notes for the channel list — e.g. 'Tech rider for full live band', mic package provided by promoter, lead vocals must be on wireless mics…"
          value={notes ?? String(pack.channel_notes ?? "")}
          onChange={(e) => setNotes(e.target.value)}
          onBlur={() => {
            if (notes !== null && notes !== String(pack.channel_notes ?? ""))
              void repo("RiderPack")
                .update(pack.id, { channel_notes: notes })
                .then(() =>
                  qc.invalidateQueries({ queryKey: ["riders", "packs"] }),
                );
          }}
        />
      </div>
      <Dialog open={multi !== null} onOpenChange={(v) => !v && setMulti(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Add Multiple Channels</DialogTitle>
          </DialogHeader>
          <Label htmlFor="multi-count">Number of channels to add</Label>
          <Input
            id="multi-count"
            type="number"
            min={1}
            max={50}
            value={multi ?? ""}
            onChange={(e) => setMulti(e.target.value)}
          />
          <p className="text-sm text-slate-400">{`Will create channels ${first} through ${first + count - 1}`}</p>
          <DialogFooter>
            <Button variant="outline" onClick={() => setMulti(null)}>
              Cancel
            </Button>
            <Button
              onClick={() =>
                void addMany(count).then(
                  () => setMulti(null),
                  (e) => log.error("Bulk add failed:", e),
                )
              }
            >{`Add ${count} Channels`}</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <SyncChannelsDialog
        open={sync}
        onOpenChange={setSync}
        pack={pack}
        plot={plot.data ?? null}
        channels={list}
        onAdded={() => void refresh()}
      />
    </div>
  );
}
