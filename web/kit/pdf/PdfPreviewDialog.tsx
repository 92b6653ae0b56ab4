import { Loader2 } from "lucide-react";
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { savePdf, type PdfDocument } from "../export/exportHelpers";
import { Button } from "../ui/Button";
import { cn } from "../ui/cn";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../ui/Dialog";
import { PdfCanvasViewer } from "./PdfCanvasViewer";

export interface PdfPreviewDialogProps {
  open: boolean;
  onClose: () => void;
  doc: PdfDocument | null;
  filename: string;
  title?: string;
  lightMode?: boolean;
}

export function PdfPreviewDialog({
  open,
  onClose,
  doc,
  filename,
  title = "Preview & export",
  lightMode = false,
}: PdfPreviewDialogProps) {
  const [saving, setSaving] = useState(false);
  // The document's bytes, made once for both the preview and the save.
  const bytes = useMemo(
    () => (doc ? new Uint8Array(doc.output("arraybuffer")) : null),
    [doc],
  );

  async function download() {
    if (!doc) return;
    setSaving(true);
    try {
      // "Downloaded" below is this save's one notice.
      const outcome = await savePdf(doc, filename, bytes, { notice: false });
      // A cancelled save dialog is no download: the preview stays, with no toast.
      if (outcome.status === "cancelled") return;
      if (outcome.status === "failed") {
        toast.error(outcome.reason || "Download failed");
        return;
      }
      toast.success("Downloaded");
      onClose();
    } catch (e) {
      toast.error(
        e instanceof Error && e.message ? e.message : "Download failed",
      );
    } finally {
      setSaving(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent
        className={cn(
          "flex h-[90vh] w-[95vw] max-w-[1024px] flex-col",
          lightMode ? "bg-white text-slate-900" : "bg-slate-900 text-white",
        )}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <div className="min-h-0 flex-1">
          {doc ? (
            <PdfCanvasViewer doc={doc} bytes={bytes} lightMode={lightMode} />
          ) : (
            <div className="flex h-full items-center justify-center">
              <Loader2 className="h-8 w-8 animate-spin" />
            </div>
          )}
        </div>
        <DialogFooter>
          <Button
            variant="outline"
            disabled={saving}
            onClick={onClose}
            // The panel keeps its own mode, which may differ from the page's: the outline's
            // colours follow the panel, not the page's kit colours.
            className={
              lightMode
                ? "border-slate-300 bg-white text-slate-900 hover:bg-slate-100 hover:text-slate-900"
                : "border-slate-600 bg-slate-800 text-white hover:bg-slate-700 hover:text-white"
            }
          >
            Cancel
          </Button>
          <Button disabled={saving || !doc} onClick={download}>
            Download
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
