import { useEffect, useRef, useState } from "react";
import {
  Button,
  Input,
  Label,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { useQueryClient } from "@tanstack/react-query";
import { repo, readSection, type Row } from "../data";
import { linkedChannelsMessage } from "../channels";
import { useSection } from "../hooks/useRiderPage";
import { readDrawing, type PlotObject } from "../stagePlot/plotModel";
import { StagePlotEditor } from "./StagePlotEditor";
import { PrivateFileLink, uploadRiderFile } from "./privateFiles";

const log = createLogger("StagePlotTab");

export function StagePlotTab({
  pack,
  canEdit,
}: {
  pack: Row;
  canEdit: boolean;
}) {
  const plots = useSection("RiderStagePlot", pack.id);
  const plot = plots.data?.[0] ?? null;
  const [work, setWork] = useState<Row | null>(null);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const confirm = useConfirm();
  const qc = useQueryClient();
  useEffect(() => {
    if (plots.isFetched && !work)
      setWork(
        plot ??
          ({
            id: "",
            stage_width: "",
            stage_depth: "",
            orientation: "FOH bottom",
            canvas_json: { objects: [] },
          } as Row),
      );
  }, [plots.isFetched, plot, work]);
  if (!work) return null;

  const write = async (next: Row) => {
    setSaving(true);
    setFailure(null);
    try {
      const { id: _id, created_at: _c, updated_at: _u, ...fields } = next;
      if (plot) await repo("RiderStagePlot").update(plot.id, fields);
      else
        await repo("RiderStagePlot").create({
          ...fields,
          rider_pack_id: pack.id,
        });
      setWork(next);
      toast({ title: "Stage plot saved" });
      await qc.invalidateQueries({
        queryKey: ["riders", "section", "RiderStagePlot"],
      });
      await qc.invalidateQueries({ queryKey: ["riders", "plotForChannels"] });
    } catch (e) {
      // The editor keeps its drawing: nothing the user placed is lost.
      setFailure(
        `Save failed: ${(e as Error).message}. Your unsaved stage plot is kept in the editor; try saving again.`,
      );
      throw e;
    } finally {
      setSaving(false);
    }
  };

  const saveDrawing = async (drawing: {
    objects: PlotObject[];
    grayscale: boolean;
  }) => {
    try {
      const keep = new Set(drawing.objects.map((o) => o.id));
      const removed = readDrawing(plot?.canvas_json)
        .objects.filter((o) => !keep.has(o.id))
        .map((o) => o.id);
      if (removed.length) {
        const channels = (await readSection("RiderChannel", pack.id)).filter(
          (c) => removed.includes(String(c.linked_plot_object_id)),
        );
        if (channels.length) {
          const yes = await confirm({
            title: "Remove linked channels?",
            message: linkedChannelsMessage(removed.length, channels),
            confirmText: "Remove channels",
            cancelText: "Keep channels",
            destructive: true,
          });
          if (yes) {
            for (const c of channels)
              await repo("RiderChannel")
                .delete(c.id)
                .catch(() => undefined);
            await qc.invalidateQueries({
              queryKey: ["riders", "section", "RiderChannel"],
            });
          }
        }
      }
    } catch (e) {
      log.error("[StagePlotTab] Linked-channel cleanup check failed:", e);
    }
    await write({ ...work, canvas_json: drawing }).catch(() => undefined);
  };

  const field = (
    key: "stage_width" | "stage_depth",
    label: string,
    placeholder: string,
  ) => (
    <div>
      <Label htmlFor={key}>{label}</Label>
      <Input
        id={key}
        placeholder={placeholder}
        disabled={!canEdit}
        value={String(work[key] ?? "")}
        onChange={(e) => setWork({ ...work, [key]: e.target.value })}
      />
    </div>
  );

  return (
    <div className="space-y-3">
      <div className="grid grid-cols-2 gap-3">
        {field("stage_width", "Stage Width", "e.g. 10m")}
        {field("stage_depth", "Stage Depth", "e.g. 8m")}
      </div>
      {failure && (
        <p
          role="alert"
          className="rounded border border-red-500 p-2 text-sm text-red-400"
        >
          {failure}
        </p>
      )}
      <Tabs defaultValue="editor">
        <TabsList>
          <TabsTrigger value="editor">Interactive Editor</TabsTrigger>
          <TabsTrigger value="upload">Upload Image</TabsTrigger>
        </TabsList>
        <TabsContent value="editor">
          {canEdit ? (
            <StagePlotEditor
              initial={readDrawing(plot?.canvas_json)}
              theme={
                document.documentElement.classList.contains("light-mode")
                  ? "light"
                  : "dark"
              }
              onSave={saveDrawing}
              saving={saving}
            />
          ) : (
            <p className="text-slate-400">No edit permissions</p>
          )}
        </TabsContent>
        <TabsContent value="upload">
          <h3 className="font-semibold">Upload Stage Plot Image</h3>
          {work.thumbnail_url ? (
            <div className="space-y-2">
              <PrivateFileLink url={String(work.thumbnail_url)} image />
              {canEdit && (
                <>
                  <UploadPlot
                    pack={pack}
                    label="Replace Image"
                    onUploaded={(url) =>
                      setWork({ ...work, thumbnail_url: url })
                    }
                  />
                  <Button
                    disabled={saving}
                    onClick={() => write(work).catch(() => undefined)}
                  >
                    Save
                  </Button>
                </>
              )}
            </div>
          ) : canEdit ? (
            <UploadPlot
              pack={pack}
              label="Upload Stage Plot"
              hint="Click to upload image or PDF"
              onUploaded={(url) => setWork({ ...work, thumbnail_url: url })}
            />
          ) : (
            <p className="text-slate-400">No stage plot uploaded</p>
          )}
        </TabsContent>
      </Tabs>
    </div>
  );
}

function UploadPlot({
  pack,
  label,
  hint,
  onUploaded,
}: {
  pack: Row;
  label: string;
  hint?: string;
  onUploaded: (url: string) => void;
}) {
  // A file picked while one is being stored is not taken: it would be stored as well, and only
  // one of them would be the plot's.
  const uploading = useRef(false);
  return (
    <label className="block cursor-pointer rounded border border-dashed border-slate-600 p-4 text-center">
      <span className="font-medium">{label}</span>
      {hint && <span className="block text-sm text-slate-400">{hint}</span>}
      <input
        type="file"
        accept="image/*,application/pdf"
        className="hidden"
        onChange={async (e) => {
          const file = e.target.files?.[0];
          if (!file || uploading.current) return;
          uploading.current = true;
          try {
            onUploaded(await uploadRiderFile(pack, file));
          } catch (err) {
            window.alert(`Upload failed: ${(err as Error).message}`);
          } finally {
            uploading.current = false;
          }
        }}
      />
    </label>
  );
}
