// The show page's "Export" menu: the nightly sales sheet as PDF or CSV.
import { useState } from "react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  saveCsv,
  savePdf,
  savedOrThrow,
  toast,
} from "../../kit";
import {
  nightlyCsv,
  nightlyFileName,
  nightlyPdf,
  type NightlyInput,
} from "../nightly";
import { messageOf } from "./ui";
import { loadLogo } from "../logo";

export function NightlyExportMenu({
  disabled,
  input,
}: {
  disabled: boolean;
  input: NightlyInput;
}) {
  const [busy, setBusy] = useState(false);
  const run = async (kind: "PDF" | "CSV") => {
    setBusy(true);
    try {
      await savedOrThrow(
        kind === "CSV"
          ? saveCsv(nightlyCsv(input), nightlyFileName(input, "csv"))
          : savePdf(
              await nightlyPdf(input, await loadLogo(input.artistLogoUrl)),
              nightlyFileName(input, "pdf"),
            ),
      );
    } catch (e) {
      toast({
        title: `Could not export ${kind}`,
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
    }
  };
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button size="sm" variant="outline" disabled={disabled || busy}>
          {busy ? "Exporting…" : "Export"}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuItem onSelect={() => void run("PDF")}>
          PDF
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => void run("CSV")}>
          CSV / Spreadsheet
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
