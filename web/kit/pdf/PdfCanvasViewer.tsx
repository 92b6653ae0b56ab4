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

/**
 * Shows every page of `doc`, fitted to the area's width, stacked on white. Each page gets its
 * canvas at once, but is drawn only when it comes near the visible part of the area, and never
 * twice: a long document does not keep the page busy drawing pages nobody looks at (while it is
 * being saved, say). `bytes`, when given, are the document's bytes already made.
 */
export function PdfCanvasViewer({
  doc,
  bytes,
  lightMode = false,
}: {
  doc: PreviewableDocument | null;
  bytes?: Uint8Array | null;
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
    let observer: IntersectionObserver | null = null;
    el.replaceChildren();
    setStatus("rendering");
    setError(null);
    const fail = (e: unknown) => {
      if (cancelled) return;
      setError(e instanceof Error && e.message ? e.message : "Preview failed");
      setStatus("error");
    };
    (async () => {
      const pdfjs = await loadPdfJs();
      // pdf.js takes over the buffer it is given: it gets its own copy of shared bytes.
      const data = bytes
        ? bytes.slice()
        : new Uint8Array(doc.output("arraybuffer"));
      const task = pdfjs.getDocument({ data });
      release = () => void task.destroy();
      const pdf = await task.promise;
      if (cancelled) return;
      const width = Math.max(100, el.clientWidth - SIDE_MARGIN_PX);
      const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
      const pages = new Map<
        Element,
        { page: Awaited<ReturnType<typeof pdf.getPage>>; scale: number }
      >();
      // Pages come near the view in any order; they are drawn one at a time.
      const waiting: Element[] = [];
      let drawing = false;
      const drawNext = async () => {
        if (drawing || cancelled) return;
        drawing = true;
        setStatus("rendering");
        try {
          for (let next; (next = waiting.shift()) && !cancelled;) {
            const { page, scale } = pages.get(next)!;
            pages.delete(next);
            await page.render({
              canvas: next as HTMLCanvasElement,
              viewport: page.getViewport({ scale }),
            }).promise;
          }
          drawing = false;
          if (!cancelled) setStatus("done");
        } catch (e) {
          drawing = false;
          fail(e);
        }
      };
      observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries)
            if (entry.isIntersecting && pages.has(entry.target)) {
              observer?.unobserve(entry.target);
              waiting.push(entry.target);
            }
          void drawNext();
        },
        // The area scrolls; pages a screen ahead are drawn before they show.
        { root: el.parentElement, rootMargin: "100% 0px" },
      );
      for (let n = 1; n <= pdf.numPages && !cancelled; n++) {
        const page = await pdf.getPage(n);
        const base = page.getViewport({ scale: 1 });
        const scale = (width / base.width) * ratio;
        const viewport = page.getViewport({ scale });
        const canvas = document.createElement("canvas");
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        canvas.style.width = `${width}px`;
        canvas.style.display = "block";
        canvas.style.margin = `0 auto ${PAGE_GAP_PX}px`;
        canvas.style.background = "#fff";
        canvas.dataset.page = String(n);
        el.appendChild(canvas);
        pages.set(canvas, { page, scale });
        observer.observe(canvas);
      }
    })().catch(fail);
    return () => {
      cancelled = true;
      observer?.disconnect();
      release?.();
    };
  }, [doc, bytes]);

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
