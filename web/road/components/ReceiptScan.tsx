import { Upload } from "lucide-react";
import { useRef, useState } from "react";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { utcToday } from "../expenseMoney";
import { backendReachable } from "../dashboardSave";
import {
  readReceiptWithAi,
  receiptFields,
  sayReceiptUnread,
} from "../receiptReading";

const log = createLogger("OnTheRoad");

/** The drop box for receipts: each is stored and read, and the last one opens the dialog. */
export function ReceiptScan({
  onOpenDialog,
}: {
  onOpenDialog: (initial: Record<string, unknown> | null, file?: File) => void;
}) {
  const fileInput = useRef<HTMLInputElement>(null);
  const [scanning, setScanning] = useState(false);
  // A drop or pick while receipts are being stored is not taken: the same receipt dropped again
  // would be stored twice, and its dialog would replace the one the first drop opens.
  const busy = useRef(false);

  const scan = async (files: File[]) => {
    if (busy.current) return;
    const taken = files.filter(
      (f) => f.type.startsWith("image/") || f.type === "application/pdf",
    );
    if (taken.length === 0) return;
    if (!backendReachable()) {
      // Offline the dialog keeps the photo on this device until it can be sent.
      onOpenDialog(null, taken[taken.length - 1]);
      return;
    }
    busy.current = true;
    setScanning(true);
    let last: Record<string, unknown> | null = null;
    try {
      for (const file of taken) {
        let url: string;
        try {
          const up = await api.integrations.Core.UploadFile({ file });
          url = up.file_url;
        } catch (e) {
          log.error("File upload failed", e);
          window.alert(`Failed to upload ${file.name}. Please try again.`);
          continue;
        }
        const result = await readReceiptWithAi(file, "short").catch((e) => {
          log.warn("AI Extraction failed, falling back to manual entry", e);
          return null;
        });
        if (!result) sayReceiptUnread();
        const f = receiptFields(result);
        last = {
          date: f.date || utcToday(),
          name: f.name ?? "",
          category: f.category || "misc_expenses",
          payment_method: f.payment_method,
          amount_net: f.amount_net ?? "",
          vat_amount: f.vat_amount,
          currency: f.currency || "GBP",
          description: f.description || file.name,
          receipt_url: url,
        };
      }
      if (last) onOpenDialog(last);
    } catch (e) {
      log.error("receipt processing failed", e);
      window.alert("Failed to process receipt. Please enter details manually.");
      onOpenDialog(null);
    } finally {
      busy.current = false;
      setScanning(false);
    }
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="receipt-drop"
      className="flex cursor-pointer flex-col items-center gap-1 rounded-lg border-2 border-dashed p-6 text-center"
      onClick={() => !busy.current && fileInput.current?.click()}
      onKeyDown={(e) =>
        e.key === "Enter" && !busy.current && fileInput.current?.click()
      }
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        void scan([...e.dataTransfer.files]);
      }}
    >
      <Upload className="h-6 w-6" />
      {scanning ? (
        <p>Processing receipt with AI...</p>
      ) : (
        <>
          <p className="font-medium">Drag &amp; Drop Receipts</p>
          <p className="text-sm text-muted-foreground">
            or click to upload (Images, PDF)
          </p>
        </>
      )}
      <input
        ref={fileInput}
        type="file"
        multiple
        accept="image/*,application/pdf"
        className="hidden"
        data-testid="receipt-scan-input"
        onChange={(e) => {
          void scan([...(e.target.files ?? [])]);
          e.target.value = "";
        }}
      />
    </div>
  );
}
