// The document import of a tour date: a promoter's day sheet (PDF, photo or spreadsheet) is
// stored as an attachment, read by the language model, or both; what the model found is
// reviewed and the kept parts become schedule items, contacts, notes, venue details and a stay.
import { useEffect, useRef, useState } from "react";
import { Upload } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { inlineReceipt, readAiAnswer } from "../../road";
import { api, sanitizeUploadName, storedUrlFor } from "../../sync";
import { repo, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import {
  DAY_SHEET_IMPORT_PROMPT,
  cleanExtraction,
  filled,
  freshSelection,
  groupLabel,
  noteSection,
  scheduleRecord,
  toggleGroup,
  toggleItem,
  type Extraction,
  type GroupKey,
  type Selection,
} from "./documentImport";
import { useRereadStays } from "./data";

const log = createLogger("AIDocumentUpload");
const ACCEPT = ".pdf,.png,.jpg,.jpeg,.xlsx,.csv,.heic,.heif";
const TYPES: Record<string, string> = {
  pdf: "application/pdf",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  png: "image/png",
  heic: "image/heic",
  heif: "image/heif",
};
type Action = "save" | "analyse" | "both";
type Rec = Record<string, unknown>;

const extension = (name: string) => (name.split(".").pop() ?? "").toLowerCase();

async function prepared(file: File): Promise<File> {
  const ext = extension(file.name);
  const heic =
    ext === "heic" || ext === "heif" || /image\/hei[cf]/i.test(file.type ?? "");
  if (heic) {
    try {
      const { default: heic2any } = await import("heic2any");
      const out = await heic2any({
        blob: file,
        toType: "image/jpeg",
        quality: 0.85,
      });
      const blob = Array.isArray(out) ? out[0] : out;
      return new File([blob], file.name.replace(/\.[^.]+$/, ".jpg"), {
        type: "image/jpeg",
      });
    } catch (e) {
      const m = e instanceof Error && e.message ? e.message : "unknown";
      throw new Error(
        `Could not read this HEIC photo on mobile (${m}). Try exporting as JPEG and uploading again.`,
      );
    }
  }
  if (!file.type && TYPES[ext])
    return new File([file], file.name, { type: TYPES[ext] });
  return file;
}

/** The model's reading of one file; throws with the text to show. */
async function analyse(file: File): Promise<Extraction | null> {
  const inline_image = await inlineReceipt(
    file.type ? file : new File([file], file.name, { type: "application/pdf" }),
  );
  const { data, error } = await api.functions.invoke("invoke-ai", {
    prompt: DAY_SHEET_IMPORT_PROMPT,
    inline_image,
  });
  if (error) {
    const response = (error as { context?: Response }).context;
    const status = response?.status ?? 0;
    let body = "";
    try {
      body = (await response?.text()) ?? "";
    } catch {
      body = "";
    }
    throw new Error(
      `AI service returned HTTP ${status}${body ? ` — ${body.slice(0, 200)}` : ""}`,
    );
  }
  return cleanExtraction(readAiAnswer(data));
}

function MasterBox({
  label,
  size,
  excluded,
  onToggle,
}: {
  label: string;
  size: number;
  excluded: number;
  onToggle: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current)
      ref.current.indeterminate = excluded > 0 && excluded < size;
  }, [excluded, size]);
  return (
    <label className="flex items-center gap-2 font-medium">
      <input
        ref={ref}
        type="checkbox"
        checked={excluded === 0}
        onChange={onToggle}
      />
      {label}
    </label>
  );
}

function ReviewDialog({
  result,
  onCancel,
  onImport,
}: {
  result: Extraction;
  onCancel: () => void;
  onImport: (s: Selection) => Promise<void>;
}) {
  const [sel, setSel] = useState<Selection>(freshSelection);
  const [open, setOpen] = useState<Record<GroupKey, boolean>>({
    schedule: false,
    contacts: false,
    notes: false,
  });
  const [busy, setBusy] = useState(false);
  const groups: {
    key: GroupKey;
    items: Rec[];
    singular: string;
    plural: string;
    line: (r: Rec) => React.ReactNode;
  }[] = [
    {
      key: "schedule",
      items: result.schedule_items,
      singular: "schedule item",
      plural: "schedule items",
      line: (s) => (
        <>
          {s.start_time
            ? `${String(s.start_time)}${s.end_time ? `–${String(s.end_time)}` : ""} · `
            : ""}
          <b>{String(s.title ?? "") || "(no title)"}</b>
          {s.description ? ` — ${String(s.description)}` : ""}
        </>
      ),
    },
    {
      key: "contacts",
      items: result.contacts,
      singular: "contact",
      plural: "contacts",
      line: (c) => (
        <>
          {String(c.name ?? "") || "(no name)"}
          {c.role ? ` — ${String(c.role)}` : ""}
          {c.phone ? ` · ${String(c.phone)}` : ""}
        </>
      ),
    },
    {
      key: "notes",
      items: result.notes as unknown as Rec[],
      singular: "note",
      plural: "notes",
      line: (n) => {
        const content = String(n.content ?? "");
        return (
          <>
            <b>{String(n.section)}</b>{" "}
            {content.length > 80 ? `${content.slice(0, 80)}…` : content}
          </>
        );
      },
    },
  ];
  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onCancel()}>
      <DialogContent className="max-h-[85vh] overflow-auto">
        <DialogHeader>
          <DialogTitle>Select Data to Import</DialogTitle>
        </DialogHeader>
        {groups
          .filter((g) => g.items.length)
          .map((g) => {
            const choice = sel[g.key];
            return (
              <div key={g.key} className="space-y-1" data-group={g.key}>
                <div className="flex items-center justify-between">
                  <MasterBox
                    label={groupLabel(
                      g.items.length,
                      choice.excluded.size,
                      g.singular,
                      g.plural,
                    )}
                    size={g.items.length}
                    excluded={choice.excluded.size}
                    onToggle={() =>
                      setSel({
                        ...sel,
                        [g.key]: toggleGroup(choice, g.items.length),
                      })
                    }
                  />
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => setOpen({ ...open, [g.key]: !open[g.key] })}
                  >
                    {open[g.key] ? "Collapse" : "Expand"}
                  </Button>
                </div>
                {open[g.key] && (
                  <ul className="space-y-1 pl-6 text-sm">
                    {g.items.map((item, i) => (
                      <li key={i}>
                        <label className="flex items-start gap-2">
                          <input
                            type="checkbox"
                            checked={!choice.excluded.has(i)}
                            onChange={() =>
                              setSel({
                                ...sel,
                                [g.key]: toggleItem(choice, i),
                              })
                            }
                          />
                          <span>{g.line(item)}</span>
                        </label>
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            );
          })}
        {result.venue_info && (
          <label className="flex items-center gap-2">
            <input
              type="checkbox"
              checked={sel.venue}
              onChange={() => setSel({ ...sel, venue: !sel.venue })}
            />
            Venue information
          </label>
        )}
        {result.hotel_info && (
          <label className="flex items-center gap-2">
            <input
              type="checkbox"
              checked={sel.hotel}
              onChange={() => setSel({ ...sel, hotel: !sel.hotel })}
            />
            Hotel:{" "}
            {String(result.hotel_info.property_name ?? "") || "Accommodation"}
          </label>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" disabled={busy} onClick={onCancel}>
            Cancel
          </Button>
          <Button
            disabled={busy}
            onClick={() => {
              setBusy(true);
              void onImport(sel).finally(() => setBusy(false));
            }}
          >
            {busy ? "Importing…" : "Import Selected"}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function AIDocumentUpload({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user } = ctx;
  const refresh = useRefresh();
  const rereadStays = useRereadStays(tourId);
  const input = useRef<HTMLInputElement>(null);
  const [files, setFiles] = useState<File[]>([]);
  const [over, setOver] = useState(false);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<Extraction | null>(null);

  const store = async (file: File) => {
    const path = `quelvar-docs/${Date.now()}-${sanitizeUploadName(file.name)}`;
    const up = await api.storage.upload("uploads", path, file, {
      contentType: file.type,
    });
    if (up.error) throw new Error(`Upload failed: ${up.error.message}`);
    await repo("QuelvarAttachment").create({
      tour_id: tourId,
      venue_id: venueId,
      file_name: file.name,
      file_url: storedUrlFor(path),
      file_type: file.type,
      uploaded_by: user.id,
    });
    await refresh("QuelvarAttachment");
  };

  const processOne = async (original: File, action: Action) => {
    const file = await prepared(original);
    if (action !== "analyse") await store(file);
    if (action === "save") {
      toast({ title: "File saved to attachments", description: file.name });
      return;
    }
    const found = await analyse(file);
    if (found) setResult(found);
    else
      toast({
        variant: "destructive",
        title: "Could not extract data",
        description: "Try a different file format.",
      });
  };

  const run = async (action: Action) => {
    const chosen = files;
    setFiles([]);
    setBusy(true);
    try {
      if (action === "save")
        for (const f of chosen) await processOne(f, "save");
      else {
        // The other files are stored first; the first is analysed last.
        if (action === "both")
          for (const f of chosen.slice(1)) await store(await prepared(f));
        await processOne(chosen[0], action);
      }
    } catch (e) {
      toast({
        variant: "destructive",
        title: "Failed to process file",
        description: e instanceof Error ? e.message : String(e),
      });
    } finally {
      setBusy(false);
      if (input.current) input.current.value = "";
    }
  };

  const importSelected = async (sel: Selection) => {
    if (!result) return;
    const base = { tour_id: tourId, venue_id: venueId };
    const kept = <T,>(items: T[], key: GroupKey) =>
      sel[key].on ? items.filter((_, i) => !sel[key].excluded.has(i)) : [];
    let failed = 0;
    try {
      for (const s of kept(result.schedule_items, "schedule"))
        await repo("QuelvarScheduleItem").create({
          ...base,
          ...scheduleRecord(s),
        });
      for (const c of kept(result.contacts, "contacts"))
        await repo("QuelvarContact").create({ ...base, ...c });
      for (const n of kept(result.notes, "notes")) {
        if (!n.content.trim()) continue;
        try {
          await repo("QuelvarNote").create({
            ...base,
            tour_date_id: venueId,
            section: noteSection(n.section),
            content: n.content,
          });
        } catch (e) {
          failed++;
          log.error("Note import failed:", e);
        }
      }
      if (sel.venue && result.venue_info) {
        try {
          const fields = filled(result.venue_info);
          const [first] = await repo("QuelvarVenueDetail").filter({
            tour_id: tourId,
            venue_id: venueId,
          });
          if (first) await repo("QuelvarVenueDetail").update(first.id, fields);
          else await repo("QuelvarVenueDetail").create({ ...base, ...fields });
        } catch (e) {
          failed++;
          log.error("Venue import failed:", e);
        }
      }
      if (sel.hotel && result.hotel_info) {
        const fields = filled(result.hotel_info);
        if (Object.keys(fields).length)
          try {
            await repo("QuelvarAccommodation").create({ ...base, ...fields });
          } catch (e) {
            failed++;
            log.error("Hotel import failed:", e);
          }
      }
      await new Promise((r) => setTimeout(r, 2000));
      await Promise.all([
        refresh("QuelvarScheduleItem"),
        refresh("QuelvarContact"),
        refresh("QuelvarNote"),
        refresh("QuelvarVenueDetail"),
        rereadStays(),
      ]);
      setResult(null);
      // A partial failure is not reported as a full success.
      if (failed)
        toast({
          variant: "destructive",
          title: `Selected data imported, but ${failed} ${failed === 1 ? "write" : "writes"} failed`,
        });
      else toast({ title: "Selected data imported" });
    } catch (e) {
      log.error("Import failed:", e);
      toast({
        variant: "destructive",
        title: "Failed to import data",
        description: "Please try again.",
      });
    }
  };

  const n = files.length;
  return (
    <section aria-label="Import document" className="rounded-lg border p-3">
      <div
        data-testid="import-drop"
        className={`flex items-center gap-2 rounded border border-dashed p-2 text-sm ${over ? "bg-orange-50/10" : ""}`}
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault();
          setOver(false);
          setFiles(Array.from(e.dataTransfer.files));
        }}
      >
        <Upload className="h-4 w-4" aria-hidden />
        <span className="flex-1">
          {busy
            ? "Processing..."
            : over
              ? "Drop file here..."
              : "Drop file or click to import"}
        </span>
        <Button
          size="sm"
          variant="outline"
          disabled={busy}
          onClick={() => input.current?.click()}
        >
          Select
        </Button>
        <input
          ref={input}
          type="file"
          multiple
          hidden
          aria-label="Import document file"
          accept={ACCEPT}
          onChange={(e) => setFiles(Array.from(e.target.files ?? []))}
        />
      </div>
      <Dialog open={n > 0} onOpenChange={(o) => !o && setFiles([])}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>
              {n > 1
                ? `What would you like to do with these ${n} files?`
                : "What would you like to do?"}
            </DialogTitle>
          </DialogHeader>
          {n > 1 && (
            <p className="text-sm">
              Analysis only runs on the first file ({files[0]?.name}); the rest
              just save.
            </p>
          )}
          <div className="flex flex-col gap-2">
            <Button variant="outline" onClick={() => run("save")}>
              {n > 1
                ? `Save all ${n} to attachments`
                : "Save to attachments only"}
            </Button>
            <Button variant="outline" onClick={() => run("analyse")}>
              Analyse for data only{n > 1 ? " (first file)" : ""}
            </Button>
            <Button onClick={() => run("both")}>
              Analyse and save{n > 1 ? " (analyse first, save all)" : ""}
            </Button>
            <Button variant="ghost" onClick={() => setFiles([])}>
              Cancel
            </Button>
          </div>
        </DialogContent>
      </Dialog>
      {result && (
        <ReviewDialog
          result={result}
          onCancel={() => setResult(null)}
          onImport={importSelected}
        />
      )}
    </section>
  );
}
