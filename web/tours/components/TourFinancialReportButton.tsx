import { useState } from "react";
import { Button, savePdf, savedOrThrow } from "../../kit";
import { messageOf } from "../../data/logger";
import type { ReportInput } from "../financialReport";

/** "Export Budget Report": the tour's financial report as a PDF. */
export function TourFinancialReportButton(props: Omit<ReportInput, "today">) {
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      // The PDF library is fetched on first use only.
      const { buildFinancialReport } = await import("../financialReport");
      await savedOrThrow(
        savePdf(
          buildFinancialReport(props),
          `${String(props.tour.name ?? "")} - Budget Report.pdf`,
        ),
      );
    } catch (e) {
      window.alert(`Failed to export budget report: ${messageOf(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button variant="outline" disabled={busy} onClick={() => run()}>
      {busy ? "Generating..." : "Export Budget Report"}
    </Button>
  );
}
