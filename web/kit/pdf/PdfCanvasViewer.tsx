import { useEffect, useRef, useState } from "react";
import { cn } from "../ui/cn";

/** The part of a jsPDF document the viewer reads. */
export interface PreviewableDocument {
  output(type: "arraybuffer"): ArrayBuffer;
}

const PAGE_GAP_PX = 12;
const SIDE_MARGIN_PX = 16;
const MAX_PIXEL_RATIO = 2;

/** pdf.js and its worker, loaded on first preview so other pages do not carry them. */
async function loadPdfJs() {
  const [pdfjs, worker] = await Promise.all([
    import("pdfjs-dist"),
    import("pdfjs-dist/build/pdf.worker.min.mjs?url"),
  ]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  return pdfjs;
}

/** Renders every page of `doc`, fitted to the area's width, stacked on white. */
export function PdfCanvasViewer({
  doc,
  lightMode = false,
}: {
  doc: PreviewableDocument | null;
  lightMode?: boolean;
}) {
  const area = useRef<HTMLDivElement>(null);
  const [status, setStatus] = useState<"idle" | "rendering" | "done" | "error">(
    "idle",
  );
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const el = area.current;
    if (!doc || !el) return;
    let cancelled = false;
    let release: (() => void) | null = null;
    el.replaceChildren();
    setStatus("rendering");
    setError(null);
    (async () => {
      const pdfjs = await loadPdfJs();
      const task = pdfjs.getDocument({
        data: new Uint8Array(doc.output("arraybuffer")),
      });
      release = () => void task.destroy();
      const pdf = await task.promise;
      const width = Math.max(100, el.clientWidth - SIDE_MARGIN_PX);
      const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
      for (let n = 1; n <= pdf.numPages && !cancelled; n++) {
        const page = await pdf.getPage(n);
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({
          scale: (width / base.width) * ratio,
        });
        const canvas = document.createElement("canvas");
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        canvas.style.width = `${width}px`;
        canvas.style.display = "block";
        canvas.style.margin = `0 auto ${PAGE_GAP_PX}px`;
        canvas.style.background = "#fff";
        canvas.dataset.page = String(n);
        el.appendChild(canvas);
        await page.render({ canvas, viewport }).promise;
      }
      if (!cancelled) setStatus("done");
    })().catch((e: unknown) => {
      if (cancelled) return;
      setError(e instanceof Error && e.message ? e.message : "Preview failed");
      setStatus("error");
    });
    return () => {
      cancelled = true;
      release?.();
    };
  }, [doc]);

  return (
    <div
      className={cn(
        "relative h-full overflow-auto",
        lightMode ? "bg-slate-100" : "bg-slate-800",
      )}
    >
      {status === "rendering" && (
        <span className="absolute right-2 top-2 z-10 rounded bg-slate-900/80 px-2 py-0.5 text-xs text-white">
          Rendering…
        </span>
      )}
      {status === "error" && (
        <span
          role="alert"
          className="absolute right-2 top-2 z-10 rounded bg-red-600 px-2 py-0.5 text-xs text-white"
        >
          {error || "Preview failed"}
        </span>
      )}
      <div ref={area} data-testid="pdf-pages" className="p-2" />
    </div>
  );
}
