import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useEffect, useState } from "react";
import { logger } from "../logger";
import { plural } from "../queueRules";
import {
  discardRefusedRecord,
  readRefusedCreates,
  renameRefusedRecord,
  RENAMED_FIELD,
  type RefusedCreate,
} from "../refusedCreates";
import { subscribeSyncStatus } from "../syncEngine";
import { SyncListDialog } from "./SyncListDialog";

function labelOf(r: RefusedCreate): string {
  const name = r.record[RENAMED_FIELD];
  return typeof name === "string" && name
    ? `"${name}"`
    : `${r.entry.recordId.slice(0, 8)}...`;
}

function RefusedCard({
  refused,
  onDone,
}: {
  refused: RefusedCreate;
  onDone: () => void;
}) {
  const [name, setName] = useState(String(refused.record[RENAMED_FIELD] ?? ""));
  const [busy, setBusy] = useState(false);
  const canRename = RENAMED_FIELD in refused.record;
  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
      onDone();
    } catch (e) {
      logger.error("Failed to settle a record that was not sent:", e);
      setBusy(false);
    }
  };
  const id = refused.entry.localId as number;
  return (
    <div className="rounded border p-2" data-testid="refused-record">
      <div className="font-medium">
        {refused.entry.tableName} {labelOf(refused)} was not sent
      </div>
      <div className="text-xs text-red-700">{refused.entry.lastError}</div>
      <div className="mt-2 flex gap-2">
        {canRename && (
          <>
            <input
              aria-label="New name"
              className="flex-1 rounded border px-2 py-1 text-sm"
              value={name}
              disabled={busy}
              onChange={(e) => setName(e.target.value)}
            />
            <button
              type="button"
              disabled={
                busy || !name.trim() || name === refused.record[RENAMED_FIELD]
              }
              className="rounded bg-blue-600 px-2 py-1 text-white"
              onClick={() => act(() => renameRefusedRecord(id, name.trim()))}
            >
              Rename and send
            </button>
          </>
        )}
        <button
          type="button"
          disabled={busy}
          className="rounded border px-2 py-1"
          onClick={() => act(() => discardRefusedRecord(id))}
        >
          Discard
        </button>
      </div>
    </div>
  );
}

/**
 * New records the backend refused because their name is taken: the user is told which record
 * and why, and renames (then it is sent again) or discards each.
 */
export function RefusedRecords() {
  const [refused, setRefused] = useState<RefusedCreate[]>([]);
  const [open, setOpen] = useState(false);

  const reload = useCallback(async () => {
    setRefused(await readRefusedCreates().catch(() => [] as RefusedCreate[]));
  }, []);

  useEffect(() => {
    void reload();
    return subscribeSyncStatus(() => void reload());
  }, [reload]);

  useEffect(() => {
    if (refused.length === 0) setOpen(false);
  }, [refused.length]);

  const n = refused.length;
  if (n === 0) return null;
  return (
    <SyncListDialog
      open={open}
      onOpenChange={setOpen}
      trigger={{
        text: `${n} ${plural(n, "record", "records")} not sent`,
        className: "bottom-16 bg-red-600 text-white",
      }}
      title={`Records not sent (${n})`}
    >
      <Dialog.Description className="mb-3 text-sm">
        The server refused these new records because another record already uses
        the same name. They are kept on this device: rename one to send it
        again, or discard it.
      </Dialog.Description>
      <div className="space-y-2">
        {refused.map((r) => (
          <RefusedCard
            key={String(r.entry.localId)}
            refused={r}
            onDone={() => void reload()}
          />
        ))}
      </div>
    </SyncListDialog>
  );
}
