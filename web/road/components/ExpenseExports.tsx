import { useState } from "react";
import {
  Button,
  downloadFilesAsZip,
  saveCsv,
  savePdf,
  savedOrThrow,
  reportSave,
  toast,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { getSignedUrl } from "../../sync";
import type { ExpenseRow } from "../expenseMoney";
import {
  buildExpenseReport,
  csvDoneMessage,
  financialCsv,
  zipEntryName,
} from "../reports";
import { REPORT_SIGNED_SECONDS } from "../settings";
import type { Row } from "../data";
import { viewableReceiptUrl } from "./ReceiptViewer";

const log = createLogger("OnTheRoad");

async function signForReport(url: string): Promise<string | null> {
  try {
    return await getSignedUrl(url, REPORT_SIGNED_SECONDS);
  } catch (e) {
    log.warn("[CSV] receipt sign failed", e);
    return null;
  }
}

/** The expense log's downloads: every receipt in one zip, the CSV and the PDF report. */
export function ExpenseExports({
  tour,
  tourId,
  artistName,
  expenses,
  sorted,
  cash,
}: {
  tour: Row;
  tourId: string;
  artistName: string | null;
  expenses: ExpenseRow[];
  /** The expenses by day, as the log shows them. */
  sorted: ExpenseRow[];
  cash: Row[];
}) {
  const [zipping, setZipping] = useState(false);
  const [reporting, setReporting] = useState(false);
  const withReceipts = sorted.filter((e) => e.receipt_url);
  const tourName = String(tour.name || "");

  const downloadAll = async () => {
    setZipping(true);
    try {
      const items = await Promise.all(
        withReceipts.map(async (e) => ({
          url: await viewableReceiptUrl(String(e.receipt_url)),
          name: zipEntryName(e),
        })),
      );
      await reportSave(
        downloadFilesAsZip(items, `receipts_${tourName || tourId}.zip`),
        "Could not download receipts",
      );
    } finally {
      setZipping(false);
    }
  };

  const exportCsv = async () => {
    const t = toast({ title: "Preparing receipt links…" });
    try {
      const links = new Map<string, string>();
      await Promise.all(
        expenses.map(async (e) => {
          if (!e.receipt_url) return;
          const signed = await signForReport(String(e.receipt_url));
          if (signed) links.set(e.id, signed);
        }),
      );
      const { text, rows } = financialCsv(cash, expenses, links);
      if (await savedOrThrow(saveCsv(text, `financial_report_${tourName}.csv`)))
        t.update({ title: csvDoneMessage(rows) });
      else t.dismiss();
    } catch (e) {
      t.update({
        title:
          e instanceof Error && e.message ? e.message : "CSV export failed",
        variant: "destructive",
      });
    }
  };

  const exportPdf = async () => {
    setReporting(true);
    try {
      const doc = await buildExpenseReport(
        {
          tour,
          artistName,
          cash,
          expenses: sorted,
          today: new Date().toLocaleDateString("en-GB"),
        },
        signForReport,
      );
      await savedOrThrow(savePdf(doc, `${tourName} - Expense Report.pdf`));
    } catch (e) {
      log.error("Failed to generate PDF", e);
      window.alert("Failed to generate PDF");
    } finally {
      setReporting(false);
    }
  };

  return (
    <>
      <Button
        size="sm"
        variant="outline"
        disabled={withReceipts.length === 0 || zipping}
        onClick={() => downloadAll()}
      >
        Download All
      </Button>
      <Button size="sm" variant="outline" onClick={() => exportCsv()}>
        CSV
      </Button>
      <Button
        size="sm"
        variant="outline"
        disabled={reporting}
        onClick={() => exportPdf()}
      >
        {reporting ? "Generating..." : "Export Report"}
      </Button>
    </>
  );
}
