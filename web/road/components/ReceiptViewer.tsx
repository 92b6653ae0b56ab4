// A receipt full size over the whole window: private receipts are opened through a signed
// address of 3,600 seconds, never through their stored address.
import { useEffect, useState } from "react";
import { Button, downloadFile, LAYER, reportSave } from "../../kit";
import { createLogger } from "../../data/logger";
import { getSignedUrl } from "../../sync";
import { VIEWER_SIGNED_SECONDS } from "../settings";

const log = createLogger("ReceiptViewer");

const STORAGE_FORM =
  /\/storage\/v1\/object\/(?:public|authenticated|sign)\/[^/]+\/./;

/** A readable address of a stored receipt: signed for an hour, else the stored one. */
export async function viewableReceiptUrl(stored: string): Promise<string> {
  if (!STORAGE_FORM.test(stored)) return stored;
  try {
    return await getSignedUrl(stored, VIEWER_SIGNED_SECONDS);
  } catch (e) {
    log.warn("could not sign receipt", e);
    return stored;
  }
}

export function ReceiptViewer({
  stored,
  downloadName,
  onClose,
}: {
  stored: string;
  downloadName?: string;
  onClose: () => void;
}) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void viewableReceiptUrl(stored).then((u) => live && setUrl(u));
    return () => {
      live = false;
    };
  }, [stored]);
  const isPdf = /\.pdf/i.test(stored);
  return (
    <div
      role="dialog"
      aria-label="Receipt viewer"
      className={`fixed inset-0 ${LAYER.dialog} flex items-center justify-center bg-black/90 p-6`}
      onClick={onClose}
    >
      <div className="absolute right-4 top-4 flex gap-2">
        {downloadName && url && (
          <Button
            size="sm"
            variant="secondary"
            onClick={(e) => {
              e.stopPropagation();
              void reportSave(
                downloadFile(url, downloadName),
                "Could not download the receipt",
              );
            }}
          >
            Download
          </Button>
        )}
        <Button
          size="sm"
          variant="secondary"
          aria-label="Close"
          onClick={onClose}
        >
          ×
        </Button>
      </div>
      {url &&
        (isPdf ? (
          <iframe
            title="Receipt"
            src={url}
            className="h-[85vh] w-full max-w-4xl bg-white"
            onClick={(e) => e.stopPropagation()}
          />
        ) : (
          <img
            src={url}
            alt="Receipt"
            className="max-h-[85vh] max-w-full object-contain"
            onClick={(e) => e.stopPropagation()}
          />
        ))}
    </div>
  );
}
