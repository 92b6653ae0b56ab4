// The first step of a sales upload: the file to read, chosen or dropped, with what was imported
// before for the show and why the last file could not be read.
import { useState } from "react";
import { plural } from "./ui";

export function SalesFilePicker({
  existing,
  error,
  onPick,
}: {
  /** How many sales the show has already. */
  existing: number;
  error: string;
  onPick: (file: File | undefined) => void;
}) {
  const [dragging, setDragging] = useState(false);
  return (
    <>
      <p className="text-sm">
        Drop a SumUp / Zettle / Square export (PDF, CSV or screenshot).
        We&apos;ll extract the sales and match them to your inventory.
      </p>
      {existing > 0 && (
        <p className="text-sm text-amber-600">
          A sales report has already been imported for this show (
          {plural(existing, "sale")}). You&apos;ll be asked whether to merge or
          replace after picking a file.
        </p>
      )}
      <label
        className="flex cursor-pointer flex-col items-center rounded border border-dashed p-6 text-sm"
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          onPick(e.dataTransfer.files[0]);
        }}
      >
        <span className="font-medium">
          {dragging ? "Drop to upload" : "Choose a file or drop one in"}
        </span>
        <span className="text-muted-foreground">
          PDF, CSV or image · we parse the rest
        </span>
        <input
          type="file"
          aria-label="Sales summary file"
          accept="application/pdf,text/csv,image/*,.csv,.pdf"
          className="hidden"
          onChange={(e) => {
            onPick(e.target.files?.[0]);
            e.target.value = "";
          }}
        />
      </label>
      {error && (
        <p className="rounded bg-red-50 p-2 text-sm text-red-700" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
