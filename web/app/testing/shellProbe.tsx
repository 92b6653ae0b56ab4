/**
 * Test probe: bundled into one script and injected into the real page (desktop program or
 * Chromium) by the end-to-end suites, so they drive the shell's real helpers there.
 */
import { createRoot } from "react-dom/client";
import {
  ConfirmProvider,
  useConfirm,
  type ConfirmFn,
} from "../../kit/confirm/ConfirmProvider";
import type { ConfirmRequest } from "../../kit/confirm/confirmRequest";
import { saveCsv, saveExcel, savePdf } from "../../kit/export/exportHelpers";
import {
  downloadFile,
  downloadFilesAsZip,
  saveBlobToFile,
} from "../../kit/export/saveFile";
import { reportSave, type SaveOutcome } from "../../kit/export/saveOutcome";
import { Toaster } from "../../kit/ui/Toaster";
import { Toaster as QuickToaster } from "sonner";
import { RichTextDisplay } from "../../kit/richtext/RichTextDisplay";
import { PdfPreviewDialog } from "../../kit/pdf/PdfPreviewDialog";
import { jsPDF } from "jspdf";
import { useState } from "react";

let confirmFn: ConfirmFn | null = null;
let captured: () => void = () => {};
const ready = new Promise<void>((resolve) => (captured = resolve));
function Capture() {
  confirmFn = useConfirm();
  captured();
  return null;
}

const host = document.createElement("div");
host.id = "shell-probe";
document.body.appendChild(host);
// The probe's own toasters: its kit modules are not the page's, so neither are their toasts.
createRoot(host).render(
  <ConfirmProvider>
    <Capture />
    <Toaster />
    <QuickToaster />
  </ConfirmProvider>,
);

/** A stand-in for a jsPDF document carrying fixed bytes. */
function pdfOf(bytes: number[]) {
  return {
    output: () => new Uint8Array(bytes).buffer,
    save: (name: string) => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(
        new Blob([new Uint8Array(bytes)], { type: "application/pdf" }),
      );
      a.download = name;
      a.click();
    },
  };
}

const pending = new Map<number, { settled: boolean; value?: boolean }>();
let nextId = 1;

declare global {
  interface Window {
    __shellProbe?: Record<string, (...args: never[]) => unknown>;
  }
}

// Published once the provider has rendered, so a test that sees the probe can confirm.
void ready.then(() => (window.__shellProbe = probe));

const probe = {
  /** Starts a confirmation; returns its id (read the outcome with `confirmState`). */
  startConfirm: (request: ConfirmRequest) => {
    const id = nextId++;
    const state: { settled: boolean; value?: boolean } = { settled: false };
    pending.set(id, state);
    void confirmFn!(request).then((v) => {
      state.settled = true;
      state.value = v;
    });
    return id;
  },
  confirmState: (id: number) => pending.get(id) ?? null,
  /**
   * Runs one of the save helpers as a feature with no failure message of its own does, its
   * outcome through the kit's `reportSave` under `title`; resolves to the outcome.
   */
  reportedSave: async (title: string, helper: string, ...args: never[]) => {
    let outcome: SaveOutcome | null = null;
    const save = (
      probe as unknown as Record<
        string,
        (...a: never[]) => Promise<SaveOutcome>
      >
    )[helper]!;
    await reportSave(
      save(...args).then((o) => (outcome = o)),
      title,
    );
    return outcome;
  },
  savePdf: (bytes: number[], name: string) => savePdf(pdfOf(bytes), name),
  saveExcel: (bytes: number[], name: string) =>
    saveExcel(new Uint8Array(bytes), name),
  saveCsv: (text: string, name: string) => saveCsv(text, name),
  saveBlobToFile: (bytes: number[], name: string) =>
    saveBlobToFile(new Uint8Array(bytes), name),
  downloadFile: (url: string, name?: string) => downloadFile(url, name),
  /** Shows stored rich text in a fresh element; resolves to its markup. */
  renderRichText: async (html: string) => {
    const el = document.createElement("div");
    document.body.appendChild(el);
    createRoot(el).render(<RichTextDisplay content={html} />);
    await new Promise((r) => setTimeout(r, 50));
    return el.innerHTML;
  },
  /** Opens the preview of a fresh `pages`-page document; resolves once it is mounted. */
  openPdfPreview: (pages: number, filename: string) => {
    const doc = new jsPDF();
    for (let n = 1; n <= pages; n++) {
      if (n > 1) doc.addPage();
      doc.text(`Page ${n}`, 20, 20);
    }
    function Preview() {
      const [open, setOpen] = useState(true);
      return (
        <PdfPreviewDialog
          open={open}
          onClose={() => setOpen(false)}
          doc={doc}
          filename={filename}
        />
      );
    }
    const el = document.createElement("div");
    document.body.appendChild(el);
    createRoot(el).render(<Preview />);
    return true;
  },
  downloadFilesAsZip: (
    items: { url: string; name: string }[],
    zipName?: string,
  ) => downloadFilesAsZip(items, zipName),
};
