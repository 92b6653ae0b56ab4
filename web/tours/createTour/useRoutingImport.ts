import { useCallback, useEffect, useRef, useState } from "react";
import type { VenueDeal } from "../venueDeal";
import { todayLocal } from "../calendarDays";
import type { RateLookup } from "./importedVenues";
import {
  importRoutingDocument,
  isRoutingFile,
  uploadedKind,
} from "./routingImport";
import { validDatesOf } from "./yearCheck";
import type { UploadedRoutingFile } from "./components/RoutingDropZone";

function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === "string") return e;
  return "";
}

export interface RoutingImportTarget {
  budgetCurrency: string;
  getRate: RateLookup;
  /** The imported list replaces the dialog's venue list. */
  setVenues(deals: VenueDeal[]): void;
  /** Fills the tour's dates where they are still empty. */
  fillDates(first: string, last: string): void;
  /** Opens the year check for the year of the list's first date. */
  askYear(year: number): void;
}

/**
 * The dialog's AI import: state of the drop zone and the one handler every file source (picker,
 * page drop, host drop) goes through. Every failure ends in one alert and leaves the list as it was.
 */
export function useRoutingImport(target: RoutingImportTarget) {
  const [importing, setImporting] = useState(false);
  const [routingUrl, setRoutingUrl] = useState<string | null>(null);
  const [uploaded, setUploaded] = useState<UploadedRoutingFile | null>(null);
  const busy = useRef(false);
  const latest = useRef(target);
  latest.current = target;

  // The preview's object URL is released when it is replaced, removed, or the dialog goes away.
  const shown = useRef<UploadedRoutingFile | null>(null);
  const show = (next: UploadedRoutingFile | null) => {
    if (shown.current?.previewUrl)
      URL.revokeObjectURL(shown.current.previewUrl);
    shown.current = next;
    setUploaded(next);
  };
  useEffect(() => () => show(null), []);

  const importFile = useCallback(async (file: File) => {
    if (!isRoutingFile(file) || busy.current) return;
    busy.current = true;
    setImporting(true);
    const t = latest.current;
    try {
      const { deals } = await importRoutingDocument(
        file,
        t.getRate,
        t.budgetCurrency,
        (reference) => {
          setRoutingUrl(reference);
          const preview =
            uploadedKind(file) === "image" ? URL.createObjectURL(file) : null;
          show({ name: file.name, type: file.type, previewUrl: preview });
        },
      );
      if (deals.length === 0) {
        window.alert(
          "No venues were found in the document. Please check the file and try again, or add venues manually.",
        );
        return;
      }
      t.setVenues(deals);
      const dates = validDatesOf(deals);
      const first = dates[0];
      const last = dates[dates.length - 1];
      if (first && last) {
        t.fillDates(first, last);
        if (first < todayLocal()) t.askYear(Number(first.slice(0, 4)));
      }
      window.alert(
        `Successfully extracted ${deals.length} venues from the document!`,
      );
    } catch (e) {
      window.alert(
        `Failed to extract venue data: ${messageOf(e) || "Unknown error"}. Please add venues manually.`,
      );
    } finally {
      busy.current = false;
      setImporting(false);
    }
  }, []);

  /** Forgets the document (the stored file stays). */
  const removeRouting = useCallback(() => {
    setRoutingUrl(null);
    show(null);
  }, []);

  return { importing, routingUrl, uploaded, importFile, removeRouting };
}
