import { useEffect, useRef, useState } from "react";
import { GripVertical, Loader2 } from "lucide-react";
import type { jsPDF } from "jspdf";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  PdfCanvasViewer,
  savePdf,
  savedOrThrow,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import type { Row } from "../data";
import { gatherRiderPdfInput } from "../pdf/gather";
import {
  buildRiderPdf,
  getRiderSectionLabel,
  getRiderSectionOrder,
  type RiderPdfInput,
} from "../pdf/riderPdf";

const log = createLogger("RiderPdfPreview");
const SCALES = [
  ["S", 0.9],
  ["M", 1],
  ["L", 1.1],
] as const;
const QUIET_MS = 200;

export function RiderPdfButton({
  pack,
  artist,
  artistName,
}: {
  pack: Row | null;
  artist: Row | null;
  artistName: string | null;
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button disabled={!pack} onClick={() => setOpen(true)}>
        Export PDF
      </Button>
      {open && pack && (
        <RiderPdfDialog
          pack={pack}
          artist={artist}
          artistName={artistName ?? ""}
          onClose={() => setOpen(false)}
        />
      )}
    </>
  );
}

function RiderPdfDialog({
  pack,
  artist,
  artistName,
  onClose,
}: {
  pack: Row;
  artist: Row | null;
  artistName: string;
  onClose: () => void;
}) {
  const [input, setInput] = useState<RiderPdfInput | null>(null);
  const [order, setOrder] = useState<string[]>([]);
  const [scale, setScale] = useState(1);
  const [doc, setDoc] = useState<jsPDF | null>(null);
  const [building, setBuilding] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [tick, setTick] = useState(0);
  const [drag, setDrag] = useState<number | null>(null);
  const generation = useRef(0);

  useEffect(() => {
    gatherRiderPdfInput(pack, artist, artistName).then(
      (i) => {
        setInput(i);
        setOrder(getRiderSectionOrder(i.customSections));
      },
      (e: Error) => setError(e.message || "Preview failed"),
    );
  }, [pack, artist, artistName]);

  const build = (i: RiderPdfInput) =>
    buildRiderPdf({
      ...i,
      options: { ...i.options, fontScale: scale, sectionOrder: order },
    });

  useEffect(() => {
    if (!input) return;
    const mine = ++generation.current;
    setBuilding(true);
    const timer = setTimeout(() => {
      build(input).then(
        (d) => {
          if (generation.current !== mine) return;
          setDoc(d);
          setError(null);
          setBuilding(false);
        },
        (e: Error) => {
          log.error("[RiderPdfPreview] rebuild failed", e);
          if (generation.current !== mine) return;
          setError(e.message || "Preview failed");
          setBuilding(false);
        },
      );
    }, QUIET_MS);
    return () => clearTimeout(timer);
  }, [input, order, scale, tick]); // eslint-disable-line react-hooks/exhaustive-deps

  const download = async () => {
    if (!input) return;
    setDownloading(true);
    try {
      const d = await build(input);
      const wrote = await savedOrThrow(
        // "Downloaded" below is this save's one notice.
        savePdf(
          d,
          `${(artist?.name as string) || artistName || "Rider"}_Rider.pdf`,
          null,
          { notice: false },
        ),
      );
      // A cancelled save dialog leaves the preview open for another try.
      if (!wrote) return;
      toast({ title: "Downloaded" });
      onClose();
    } catch (e) {
      log.error("[RiderPdfPreview] download failed", e);
      toast({
        variant: "destructive",
        title: (e as Error).message || "Download failed",
      });
    } finally {
      setDownloading(false);
    }
  };

  const custom = new Map((input?.customSections ?? []).map((s) => [s.id, s]));
  return (
    <Dialog open onOpenChange={(v) => !v && onClose()}>
      <DialogContent className="max-w-5xl">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            Preview & export{" "}
            {building && (
              <Loader2 className="h-4 w-4 animate-spin" aria-label="Building" />
            )}
          </DialogTitle>
        </DialogHeader>
        <div className="flex gap-4">
          <div className="w-64 space-y-3 text-sm">
            <div>
              <div className="font-medium">Font size</div>
              <div className="flex gap-1">
                {SCALES.map(([l, v]) => (
                  <Button
                    key={l}
                    size="sm"
                    variant={scale === v ? "default" : "outline"}
                    onClick={() => setScale(v)}
                  >
                    {l}
                  </Button>
                ))}
              </div>
            </div>
            <div>
              <div className="font-medium">Section order</div>
              <p className="text-xs text-slate-400">
                Drag to reorder. Page 1 (cover, contacts, overview, touring
                party) stays fixed.
              </p>
              <ol className="mt-1 space-y-1" data-testid="section-order">
                {order.map((key, i) => (
                  <li
                    key={key}
                    draggable
                    onDragStart={() => setDrag(i)}
                    onDragOver={(e) => e.preventDefault()}
                    onDrop={() => {
                      if (drag === null || drag === i) return;
                      const n = [...order];
                      const [m] = n.splice(drag, 1);
                      n.splice(i, 0, m!);
                      setOrder(n);
                      setDrag(null);
                    }}
                    className="flex cursor-grab items-center gap-1 rounded border border-slate-700 px-2 py-1"
                  >
                    <GripVertical className="h-3 w-3" /> {i + 1}.{" "}
                    {getRiderSectionLabel(key, custom)}
                  </li>
                ))}
              </ol>
              <div className="mt-2 flex gap-2">
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() =>
                    setOrder(getRiderSectionOrder(input?.customSections))
                  }
                >
                  Reset order
                </Button>
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() => setTick((t) => t + 1)}
                >
                  Refresh
                </Button>
              </div>
              {error && (
                <p className="mt-2 rounded border border-red-500 p-2 text-red-400">
                  {error}
                </p>
              )}
            </div>
          </div>
          <div className="h-[65vh] flex-1 overflow-y-auto bg-slate-200">
            {doc ? (
              <PdfCanvasViewer doc={doc} lightMode />
            ) : (
              <Loader2 className="m-8 animate-spin" />
            )}
          </div>
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!doc || downloading} onClick={() => download()}>
            Download
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
