// Sharing a tour's PDF attachment as a tech spec of the venue's directory entry: the file is
// copied into the public "venue-specs" bucket under the entry and listed on it, so every tour
// playing the venue sees it. The backend checks that the caller may change a date linked to it.
import { useState } from "react";
import { Loader2, Share2 } from "lucide-react";
import { Button, toast, useConfirm } from "../../kit";
import { createLogger } from "../../data/logger";
import { api, getSignedUrl } from "../../sync";
import type { Row } from "../vocabulary";
import {
  linkDateToVenue,
  useDirectoryMatch,
  useRereadVenue,
} from "./directoryMatch";

const log = createLogger("share-spec");

export const isSharablePdf = (f: Row) =>
  !f._pendingUpload &&
  (f.file_type === "application/pdf" ||
    /\.pdf$/i.test(String(f.file_name ?? "")));

/** The stored name: runs of anything but letters, digits, ".", "_" and "-" become "_". */
export const directoryFileName = (name: string) =>
  (name || "venue-spec.pdf").replace(/[^A-Za-z0-9._-]+/g, "_");

export async function contributeToDirectory(
  entryId: string,
  file: Row,
  tourDateId: string,
) {
  const name = String(file.file_name ?? "");
  const url = await getSignedUrl(String(file.file_url ?? ""), 300);
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Download failed: ${res.status}`);
  const blob = await res.blob();
  await linkDateToVenue(tourDateId, entryId);
  const path = `${entryId}/${Date.now()}-${directoryFileName(name)}`;
  const up = await api.storage.upload("venue-specs", path, blob, {
    contentType: String(file.file_type || "") || "application/pdf",
  });
  if (up.error) throw new Error(`Upload failed: ${up.error.message}`);
  const shared = await api.remote.rpc("append_venue_spec_pdf", {
    p_venue_id: entryId,
    p_url: api.storage.publicUrl("venue-specs", up.data?.path ?? path),
    p_filename: name || "Venue spec.pdf",
  });
  if (shared.error) throw new Error(`Share failed: ${shared.error.message}`);
}

/** The button beside a manager's PDF attachment, shown once the directory entry is known. */
export function ContributeToDirectoryButton({
  file,
  date,
}: {
  file: Row;
  date: Row;
}) {
  const entry = useDirectoryMatch(date).data ?? null;
  const reread = useRereadVenue();
  const confirm = useConfirm();
  const [busy, setBusy] = useState(false);
  if (!entry || !isSharablePdf(file)) return null;
  const run = async () => {
    const ok = await confirm({
      title: "Contribute to venue database",
      message: `Contribute this PDF (${String(file.file_name ?? "")}) to the Quelvar Suite venue database for ${String(entry.name ?? "") || "this venue"}? Other users on this venue will see it as a shared tech spec.`,
      confirmText: "Contribute",
    });
    if (!ok) return;
    setBusy(true);
    try {
      await contributeToDirectory(String(entry.id), file, String(date.id));
      toast({ title: "Shared as venue tech spec" });
      try {
        await reread(String(entry.id));
      } catch (e) {
        log.warn("[share-spec] Post-share refresh failed:", e);
      }
    } catch (e) {
      log.error("[share-spec] Failed:", e);
      toast({
        variant: "destructive",
        title: `Could not share: ${e instanceof Error ? e.message : String(e)}`,
      });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button
      size="icon"
      variant="ghost"
      disabled={busy}
      title="Contribute to Quelvar Suite venue database"
      onClick={() => run()}
    >
      {busy ? (
        <Loader2 className="h-4 w-4 animate-spin" />
      ) : (
        <Share2 className="h-4 w-4" />
      )}
    </Button>
  );
}
