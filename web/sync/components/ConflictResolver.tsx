import * as Dialog from "@radix-ui/react-dialog";
import { useCallback, useEffect, useState } from "react";
import {
  autoCleanSpurious,
  conflictFields,
  readConflicts,
  resolveConflict,
  versionOf,
} from "../conflictResolution";
import { logger } from "../logger";
import { plural } from "../queueRules";
import { subscribeSyncStatus } from "../syncEngine";
import type { ConflictRecord } from "../types";
import { RefusedRecords } from "./RefusedRecords";
import { SyncListDialog } from "./SyncListDialog";

const AUTO_CLOSE_MS = 1_200;

function show(value: unknown) {
  if (value === undefined || value === null)
    return <em className="opacity-60">empty</em>;
  return (
    <span>
      {typeof value === "object" ? JSON.stringify(value) : String(value)}
    </span>
  );
}

function ConflictCard({
  conflict,
  onDone,
}: {
  conflict: ConflictRecord;
  onDone: () => void;
}) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const local = versionOf(conflict.localVersion);
  const server = versionOf(conflict.serverVersion);
  const keep = async (choice: "local" | "server") => {
    setBusy(true);
    try {
      await resolveConflict(conflict.id as number, choice);
      onDone();
    } catch (e) {
      logger.error("Failed to resolve conflict:", e);
      setBusy(false);
    }
  };
  return (
    <div className="rounded border p-2">
      <button
        type="button"
        className="w-full text-left font-medium"
        onClick={() => setOpen((v) => !v)}
      >
        {conflict.tableName} · {conflict.recordId.slice(0, 8)}...
      </button>
      {open && (
        <table className="mt-2 w-full text-xs">
          <thead>
            <tr>
              <th />
              <th className="text-left">Your Version</th>
              <th className="text-left">Server Version</th>
            </tr>
          </thead>
          <tbody>
            {conflictFields(local, server).map((f) => (
              <tr key={f}>
                <td className="pr-2 font-mono">{f}</td>
                <td>{show(local[f])}</td>
                <td>{show(server[f])}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="mt-2 flex gap-2">
        <button
          type="button"
          disabled={busy}
          className="rounded bg-blue-600 px-2 py-1 text-white"
          onClick={() => keep("local")}
        >
          Keep Mine
        </button>
        <button
          type="button"
          disabled={busy}
          className="rounded border px-2 py-1"
          onClick={() => keep("server")}
        >
          Keep Server
        </button>
      </div>
    </div>
  );
}

/** Lists recorded conflicts and lets the user keep either version of each record. */
export function ConflictResolver() {
  const [conflicts, setConflicts] = useState<ConflictRecord[]>([]);
  const [open, setOpen] = useState(false);

  const reload = useCallback(async () => {
    let list = await readConflicts().catch(() => [] as ConflictRecord[]);
    if ((await autoCleanSpurious(list).catch(() => 0)) > 0) {
      list = await readConflicts().catch(() => [] as ConflictRecord[]);
    }
    setConflicts(list);
  }, []);

  useEffect(() => {
    void reload();
    // The status's conflict count changes with every resolution, clean-up or clear.
    const unsubscribe = subscribeSyncStatus(() => void reload());
    const openIt = () => setOpen(true);
    window.addEventListener("open-conflict-resolver", openIt);
    return () => {
      unsubscribe();
      window.removeEventListener("open-conflict-resolver", openIt);
    };
  }, [reload]);

  useEffect(() => {
    if (!open || conflicts.length > 0) return;
    const t = setTimeout(() => setOpen(false), AUTO_CLOSE_MS);
    return () => clearTimeout(t);
  }, [open, conflicts.length]);

  const n = conflicts.length;
  return (
    <>
      <RefusedRecords />
      <SyncListDialog
        open={open}
        onOpenChange={setOpen}
        trigger={
          n > 0
            ? {
                text: `${n} ${plural(n, "conflict", "conflicts")}`,
                className: "bottom-4 bg-amber-500 text-black",
              }
            : null
        }
        title={`Sync Conflicts (${n})`}
      >
        {n === 0 ? (
          <>
            <Dialog.Description>
              No conflicts to resolve — the sync counter was out of date.
              Everything is up to date now.
            </Dialog.Description>
            <Dialog.Close className="mt-3 rounded border px-3 py-1">
              Close
            </Dialog.Close>
          </>
        ) : (
          <>
            <Dialog.Description className="mb-3 text-sm">
              These records were changed both locally and on the server. Choose
              which version to keep.
            </Dialog.Description>
            <div className="space-y-2">
              {conflicts.map((c) => (
                <ConflictCard
                  key={String(c.id)}
                  conflict={c}
                  onDone={() => void reload()}
                />
              ))}
            </div>
          </>
        )}
      </SyncListDialog>
    </>
  );
}
