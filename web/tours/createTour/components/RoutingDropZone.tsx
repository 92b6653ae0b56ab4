import {
  CheckCircle2,
  FileSpreadsheet,
  FileText,
  Loader2,
  Upload,
  X,
} from "lucide-react";
import { useRef, useState, type DragEvent } from "react";
import { Button, cn } from "../../../kit";
import { ROUTING_FILE_ACCEPT, uploadedKind } from "../routingImport";

export interface UploadedRoutingFile {
  name: string;
  type: string;
  /** Object URL of an image for its preview; released by the owner. */
  previewUrl: string | null;
}

/** The first file of a drop: a file, or the first item of kind file. */
function droppedFile(e: DragEvent): File | null {
  const files = e.dataTransfer?.files;
  if (files && files.length > 0) return files[0] ?? null;
  for (const item of Array.from(e.dataTransfer?.items ?? [])) {
    if (item.kind === "file") return item.getAsFile();
  }
  return null;
}

/** Where a routing document is dropped or chosen for the AI import. */
export function RoutingDropZone({
  importing,
  uploaded,
  hostHighlight,
  onFile,
  onRemove,
}: {
  importing: boolean;
  uploaded: UploadedRoutingFile | null;
  /** Highlight requested by the host's own file-drag events. */
  hostHighlight: boolean;
  onFile(file: File): void;
  onRemove(): void;
}) {
  const input = useRef<HTMLInputElement>(null);
  // Enter and leave fire for every nested element; the zone is left when the count is back at 0.
  const depth = useRef(0);
  const [dragging, setDragging] = useState(false);

  const enter = (e: DragEvent) => {
    e.preventDefault();
    if (!e.dataTransfer?.items?.length) return;
    depth.current++;
    setDragging(true);
  };
  const leave = (e: DragEvent) => {
    e.preventDefault();
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setDragging(false);
  };
  const drop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
    depth.current = 0;
    setDragging(false);
    const file = droppedFile(e);
    if (file) onFile(file);
  };

  const kind = uploaded ? uploadedKind(uploaded) : null;
  return (
    <div className="space-y-1">
      <p className="text-sm font-medium">Upload Tour Routing File (Optional)</p>
      <div
        data-testid="routing-drop-zone"
        data-highlight={dragging || hostHighlight ? "true" : "false"}
        onDragEnter={enter}
        onDragOver={(e) => e.preventDefault()}
        onDragLeave={leave}
        onDrop={drop}
        className={cn(
          "rounded-md border-2 border-dashed p-4 text-center text-sm",
          (dragging || hostHighlight) && "border-primary bg-primary/10",
        )}
      >
        {importing ? (
          <div className="flex items-center justify-center gap-2">
            <Loader2 className="h-4 w-4 animate-spin" /> Extracting venue
            data...
          </div>
        ) : (
          <div className="space-y-2">
            <Upload className="mx-auto h-6 w-6 opacity-60" />
            <p>Drag &amp; drop tour routing file here</p>
            <p className="text-xs text-muted-foreground">
              Images, PDFs, spreadsheets
            </p>
            <Button
              type="button"
              variant="outline"
              size="sm"
              onClick={() => input.current?.click()}
            >
              Choose File
            </Button>
            <input
              ref={input}
              data-testid="routing-file-input"
              type="file"
              className="hidden"
              accept={ROUTING_FILE_ACCEPT}
              onChange={(e) => {
                const file = e.target.files?.[0];
                e.target.value = "";
                if (file) onFile(file);
              }}
            />
          </div>
        )}
      </div>
      <p className="text-xs text-muted-foreground">
        AI will extract venue info, dates, fees, taxes, commissions, and buyouts
      </p>
      {uploaded && (
        <div
          className="flex items-center gap-2 rounded-md border p-2 text-xs"
          data-testid="routing-uploaded"
        >
          <CheckCircle2 className="h-4 w-4 text-green-600" />
          <span>✓ Routing file uploaded</span>
          {kind === "pdf" && (
            <span className="flex items-center gap-1">
              <FileText className="h-3 w-3" /> PDF uploaded successfully
            </span>
          )}
          {kind === "spreadsheet" && (
            <span className="flex items-center gap-1">
              <FileSpreadsheet className="h-3 w-3" /> Spreadsheet uploaded
              successfully
            </span>
          )}
          {kind === "image" && uploaded.previewUrl && (
            <img
              src={uploaded.previewUrl}
              alt="Routing preview"
              className="h-12 rounded"
            />
          )}
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label="Remove routing file"
            onClick={onRemove}
          >
            <X className="h-4 w-4" />
          </Button>
        </div>
      )}
    </div>
  );
}
