import { useState } from "react";
import { Download } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  downloadFile,
  openExternal,
  safeUrl,
} from "../../kit";
import { HostShell, isDesktopHost } from "../../data/host";
import { previewKind } from "../model";
import { useOpenableAddress } from "./StoredFileLink";

export type ViewedFile = {
  filename?: string;
  url: string;
  content_type?: string;
};

/** Opens an address outside the page: the system's handler in the desktop host, else a new window. */
export async function openAttachmentExternally(value: string) {
  const url = safeUrl(value);
  if (!url) return;
  if (isDesktopHost()) {
    try {
      await HostShell.open(url);
      return;
    } catch {
      // fall through to a window of its own
    }
  }
  openExternal(url);
}

/** Shows a file the venue sent: images and PDFs in place, anything else offered for download. */
export function AttachmentLightbox({
  file,
  onClose,
}: {
  file: ViewedFile | null;
  onClose: () => void;
}) {
  const [saving, setSaving] = useState(false);
  const name = file?.filename || "Attachment";
  const kind = file ? previewKind(name, file.url, file.content_type) : "none";
  // A stored file is shown and saved through a signed address of the signed-in user.
  const address = useOpenableAddress(file?.url);

  const download = async () => {
    if (!file || !address) return;
    setSaving(true);
    try {
      const outcome = await downloadFile(address, name);
      if (outcome.status === "failed") await openAttachmentExternally(address);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={!!file} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-4xl">
        <DialogHeader>
          <DialogTitle className="truncate pr-8">{name}</DialogTitle>
          <DialogDescription className="sr-only">
            A file sent by the venue
          </DialogDescription>
        </DialogHeader>
        <div>
          <Button
            size="sm"
            variant="outline"
            disabled={saving || !address}
            onClick={() => download()}
          >
            <Download className="mr-1 h-4 w-4" />
            Download
          </Button>
        </div>
        {address && kind === "image" && (
          <img
            src={address}
            alt={name}
            className="mx-auto max-h-[70vh] max-w-full object-contain"
          />
        )}
        {address && kind === "pdf" && (
          <iframe
            src={address}
            title={name}
            className="h-[70vh] w-full rounded border"
          />
        )}
        {kind === "none" && (
          <div className="py-10 text-center">
            <p className="font-medium">Preview not available</p>
            <p className="text-sm text-slate-500">
              Use the Download button above to save this file.
            </p>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
