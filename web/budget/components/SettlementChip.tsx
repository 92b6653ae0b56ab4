// The settlement document of one income: attach a PDF or image, open it through an hour-long
// signed address, or unlink it (the file itself stays in storage).
import { useRef, useState } from "react";
import { Button, toast, useConfirm, openExternal } from "../../kit";
import { createLogger } from "../../data/logger";
import { api, getSignedUrl } from "../../sync";
import type { Row } from "../data";
import { messageOf } from "../functionCall";

const log = createLogger("IncomeList");
const SETTLEMENT_LINK_SECONDS = 3_600;

export function SettlementChip({
  income,
  canEdit,
  onUpdate,
}: {
  income: Row;
  canEdit: boolean;
  onUpdate?: (changes: Record<string, unknown>) => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const picker = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const stored = String(income.settlement_url ?? "");
  const name = String(income.settlement_name ?? "");

  const attach = async (file: File) => {
    if (!onUpdate) return;
    setBusy(true);
    try {
      const up = (await api.integrations.Core.UploadFile({ file })) as {
        file_url?: string;
        url?: string;
      };
      const url = up.file_url || up.url;
      if (!url) throw new Error("Upload returned no URL");
      await onUpdate({ settlement_url: url, settlement_name: file.name });
      toast({ title: "Settlement attached" });
    } catch (e) {
      toast({
        title: "Could not attach settlement",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
    }
  };

  const open = async () => {
    let href = stored;
    try {
      href = await getSignedUrl(stored, SETTLEMENT_LINK_SECONDS);
    } catch (e) {
      log.warn("could not sign settlement", e);
    }
    openExternal(href);
  };

  const unlink = async () => {
    if (!onUpdate) return;
    const ok = await confirm({
      title: "Remove settlement?",
      message:
        "The file stays in storage but this income entry will no longer link to it.",
      confirmText: "Remove",
      destructive: true,
    });
    if (!ok) return;
    try {
      await onUpdate({ settlement_url: null, settlement_name: null });
      toast({ title: "Settlement removed" });
    } catch (e) {
      toast({
        title: "Could not remove",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  if (stored) {
    return (
      <span className="inline-flex items-center gap-1">
        <Button
          size="sm"
          variant="outline"
          title={name || "View settlement"}
          onClick={() => open()}
        >
          📄 {name || "Settlement"}
        </Button>
        {canEdit && onUpdate && (
          <Button
            size="sm"
            variant="ghost"
            title="Remove settlement"
            aria-label="Remove settlement"
            onClick={() => unlink()}
          >
            ×
          </Button>
        )}
      </span>
    );
  }
  if (!canEdit || !onUpdate) return null;
  return (
    <>
      <Button
        size="sm"
        variant="outline"
        title="Attach a settlement PDF or image"
        disabled={busy}
        onClick={() => picker.current?.click()}
      >
        + Settlement
      </Button>
      <input
        ref={picker}
        type="file"
        accept="application/pdf,image/*"
        className="hidden"
        data-testid="settlement-file"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) void attach(file);
        }}
      />
    </>
  );
}
