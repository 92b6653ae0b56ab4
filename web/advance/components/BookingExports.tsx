import { useState } from "react";
import { Loader2 } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  saveExcel,
  savePdf,
  savedOrThrow,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { bookingDates, forDates } from "../bookings";
import {
  bookingsFileName,
  bookingsPdf,
  bookingsWorkbook,
  writtenDate,
} from "../bookingDocuments";
import type { Row } from "../model";

const logger = createLogger("advance");
type Kind = "PDF" | "Spreadsheet";

/** "PDF" and "Spreadsheet" of the shown bookings, for the dates the user picks. */
export function BookingExports({
  bookings,
  tour,
}: {
  bookings: Row[];
  tour: Row;
}) {
  const [busy, setBusy] = useState<Kind | null>(null);
  const [asking, setAsking] = useState<Kind | null>(null);
  const dates = [...new Set(bookings.flatMap(bookingDates))].sort();
  const [chosen, setChosen] = useState<Set<string>>(new Set(dates));

  /** Exports the bookings of the picked dates (every date without `picked`). */
  const run = async (kind: Kind, picked?: Set<string>) => {
    setBusy(kind);
    const list = picked ? forDates(bookings, picked) : bookings;
    try {
      await savedOrThrow(
        kind === "PDF"
          ? savePdf(
              bookingsPdf(list, tour, picked),
              bookingsFileName(tour, "pdf"),
            )
          : saveExcel(
              await bookingsWorkbook(list, tour, picked),
              bookingsFileName(tour, "xlsx"),
            ),
      );
    } catch (e) {
      logger.error("[BookingExports] export failed:", e);
      toast({
        title: "Export failed — please try again",
        description: e instanceof Error ? e.message : undefined,
        variant: "destructive",
      });
    } finally {
      setBusy(null);
    }
  };
  const start = (kind: Kind) => {
    if (dates.length === 0) return void run(kind);
    setChosen(new Set(dates));
    setAsking(kind);
  };
  const toggle = (d: string) =>
    setChosen((c) => {
      const n = new Set(c);
      if (n.has(d)) n.delete(d);
      else n.add(d);
      return n;
    });

  return (
    <>
      {(["PDF", "Spreadsheet"] as const).map((k) => (
        <Button
          key={k}
          size="sm"
          variant="outline"
          disabled={!!busy}
          onClick={() => start(k)}
        >
          {busy === k && <Loader2 className="mr-1 h-4 w-4 animate-spin" />}
          {k}
        </Button>
      ))}
      <Dialog open={!!asking} onOpenChange={(o) => !o && setAsking(null)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Export {asking}</DialogTitle>
          </DialogHeader>
          <p>Select which dates to include:</p>
          <div className="flex flex-wrap gap-1">
            <Button
              size="sm"
              variant="outline"
              onClick={() =>
                setChosen(
                  chosen.size === dates.length ? new Set() : new Set(dates),
                )
              }
            >
              All Dates
            </Button>
            {dates.map((d) => (
              <Button
                key={d}
                size="sm"
                aria-pressed={chosen.has(d)}
                variant={chosen.has(d) ? "default" : "outline"}
                onClick={() => toggle(d)}
              >
                {writtenDate(d)}
              </Button>
            ))}
          </div>
          <DialogFooter>
            <Button variant="outline" onClick={() => setAsking(null)}>
              Cancel
            </Button>
            <Button
              disabled={chosen.size === 0}
              onClick={() => {
                const kind = asking!;
                setAsking(null);
                void run(kind, chosen);
              }}
            >
              {chosen.size === dates.length
                ? "Export All"
                : `Export ${chosen.size} ${chosen.size === 1 ? "date" : "dates"}`}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
