import { useEffect, useState } from "react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Input,
  Label,
  savePdf,
  saveCsv,
  savedOrThrow,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { repo, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import {
  exportFileName,
  exportRows,
  guestCsv,
  guestPdf,
  parseCap,
  type GuestFigures,
} from "../guestList";
import type { Row } from "../vocabulary";

const log = createLogger("GuestList");

/**
 * The guest list's head: its figures, sharing and downloading the list shown, and (for a
 * manager) the cap on confirmed guests.
 */
export function GuestSummary({
  ctx,
  visible,
  limit,
  figures,
  manager,
}: {
  ctx: DayContext;
  visible: Row[];
  limit: Row | null;
  figures: GuestFigures;
  manager: boolean;
}) {
  const { tourId, venueId, tour, date } = ctx;
  const refresh = useRefresh();
  const [capText, setCapText] = useState(String(figures.cap));
  useEffect(() => setCapText(String(figures.cap)), [figures.cap]);

  const saveCap = async () => {
    const cap = parseCap(capText);
    if (cap === null) {
      toast({
        variant: "destructive",
        title: "The guest cap must be a whole number of at least 1",
      });
      setCapText(String(figures.cap));
      return;
    }
    if (cap === figures.cap) return;
    if (limit)
      await repo("GuestListLimit").update(limit.id, { max_guests: cap });
    else
      await repo("GuestListLimit").create({
        tour_id: tourId,
        venue_id: venueId,
        max_guests: cap,
      });
    await refresh("GuestListLimit");
  };

  const tourName = String(tour.name || "Tour");
  const venue = date.raw.name ? String(date.raw.name) : "Venue";
  /** The export of the visible list: its file name, a saver, and its bytes for sharing. */
  const build = (kind: "pdf" | "csv") => {
    const rows = exportRows(visible);
    const exportedAt = new Date().toLocaleString();
    const file = exportFileName(tourName, venue, kind);
    if (kind === "csv") {
      const text = guestCsv(rows, exportedAt);
      return {
        file,
        save: () => saveCsv(text, file),
        blob: () => new Blob([text], { type: "text/csv" }),
      };
    }
    const doc = guestPdf(rows, {
      tour: tourName,
      venue,
      date: new Date(`${date.date}T00:00:00`).toLocaleDateString(),
      figures,
      exportedAt,
    });
    return {
      file,
      save: () => savePdf(doc, file),
      blob: () => doc.output("blob"),
    };
  };
  const download = async (kind: "pdf" | "csv") => {
    try {
      const out = build(kind);
      if (await savedOrThrow(out.save()))
        toast({ title: "Guest list downloaded", description: out.file });
    } catch {
      toast({
        variant: "destructive",
        title: "Download failed",
        description: "Please try again.",
      });
    }
  };
  const share = async (kind: "pdf" | "csv") => {
    try {
      const out = build(kind);
      const blob = out.blob();
      const file = new File([blob], out.file, { type: blob.type });
      if (!navigator.canShare?.({ files: [file] })) {
        await savedOrThrow(out.save());
        return;
      }
      await navigator.share({
        files: [file],
        title: `Guest List - ${tourName} - ${venue}`,
        text: `Guest list for ${tourName} at ${venue}`,
      });
    } catch (e) {
      if ((e as { name?: string })?.name === "AbortError") return;
      log.error("Share failed:", e);
      window.alert("Failed to share guest list. Please try again.");
    }
  };

  return (
    <div className="rounded border p-2">
      <h4 className="font-semibold">
        Guest List ({figures.confirmed}/{figures.cap})
      </h4>
      <p className="text-sm">
        {figures.seats} total seats · {figures.pending} pending
      </p>
      {visible.length > 0 && (
        <div className="flex gap-2">
          <ExportMenu
            label="Share"
            items={[
              ["Share as PDF", () => void share("pdf")],
              ["Share as spreadsheet", () => void share("csv")],
            ]}
          />
          <ExportMenu
            label="Download"
            items={[
              ["Download PDF", () => void download("pdf")],
              ["Download spreadsheet", () => void download("csv")],
            ]}
          />
        </div>
      )}
      {manager && (
        <Label className="flex items-center gap-2">
          Max:
          <Input
            className="w-20"
            aria-label="Max:"
            value={capText}
            onChange={(e) => setCapText(e.target.value)}
            onBlur={() => void saveCap()}
          />
        </Label>
      )}
    </div>
  );
}

function ExportMenu({
  label,
  items,
}: {
  label: string;
  items: Array<[string, () => void]>;
}) {
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button size="sm" variant="outline">
          {label}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        {items.map(([text, run]) => (
          <DropdownMenuItem key={text} onSelect={run}>
            {text}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
