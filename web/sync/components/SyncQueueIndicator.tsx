import * as Popover from "@radix-ui/react-popover";
import { CloudOff, Loader2, RefreshCw, TriangleAlert } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { useSyncStatus } from "../hooks/useSyncStatus";
import { errorText } from "../logger";
import { getReachabilityVerdict, probeReachability } from "../supabaseClient";
import {
  clearOrphanedItems,
  clearSyncQueue,
  DROPPED_CHANGE_EVENT,
  getSyncQueueItems,
  processQueue,
  retryFailedItems,
} from "../syncEngine";
import {
  formatAge,
  pillFor,
  popoverEntries,
  popoverSummary,
  shortError,
  type PillTone,
} from "../syncDisplay";
import type { SyncQueueEntry } from "../types";
import { askUser } from "./askUser";

const PROBE_EVERY_MS = 15_000;
const TONES: Record<PillTone, string> = {
  red: "bg-red-600 text-white",
  amber: "bg-amber-500 text-black",
  blue: "bg-blue-600 text-white",
  slate: "bg-slate-500 text-white",
};

/** Header pill showing whether local changes reached the backend, with the queue on click. */
export function SyncQueueIndicator({
  lightMode = false,
  compact = false,
}: {
  lightMode?: boolean;
  compact?: boolean;
}) {
  const status = useSyncStatus();
  const [reachable, setReachable] = useState<boolean>(
    getReachabilityVerdict() ?? status.isOnline,
  );
  const [open, setOpen] = useState(false);
  const [entries, setEntries] = useState<SyncQueueEntry[]>([]);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let alive = true;
    const probe = () =>
      void probeReachability().then((ok) => alive && setReachable(ok));
    probe();
    const timer = setInterval(probe, PROBE_EVERY_MS);
    const offline = () => setReachable(false);
    window.addEventListener("online", probe);
    window.addEventListener("offline", offline);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener("online", probe);
      window.removeEventListener("offline", offline);
    };
  }, []);

  // A change the backend can never hold (its record or the record's parent was deleted on
  // another device) was given up by the queue: the user is told.
  useEffect(() => {
    const told = (e: Event) => {
      const message = (e as CustomEvent<{ message?: string }>).detail?.message;
      if (message) toast.warning(message);
    };
    window.addEventListener(DROPPED_CHANGE_EVENT, told);
    return () => window.removeEventListener(DROPPED_CHANGE_EVENT, told);
  }, []);

  const reread = useCallback(() => {
    void getSyncQueueItems()
      .then(setEntries)
      .catch(() => setEntries([]));
  }, []);
  useEffect(() => {
    if (open) reread();
  }, [open, reread]);

  /** Runs one of the popover's actions; with `failure`, an error becomes that toast. */
  const act = async (work: () => Promise<void>, failure?: string) => {
    setBusy(true);
    try {
      await work();
    } catch (err) {
      if (!failure) throw err;
      toast.error(failure, { description: errorText(err) });
    } finally {
      setBusy(false);
    }
  };
  const action = (
    label: string,
    work: () => Promise<void>,
    failure?: string,
    danger = false,
  ) => (
    <button
      type="button"
      disabled={busy}
      className={`rounded border px-2 py-1 ${danger ? "border-red-500 text-red-500" : ""}`}
      onClick={() => act(work, failure)}
    >
      {label}
    </button>
  );

  const pill = pillFor(status, reachable);
  if (!pill) return null;
  const Icon =
    pill.tone === "red"
      ? TriangleAlert
      : pill.tone === "amber"
        ? CloudOff
        : pill.spinning
          ? Loader2
          : RefreshCw;
  const list = popoverEntries(entries);
  const now = Date.now();

  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button
          type="button"
          title="Click to see what's queued"
          className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs ${TONES[pill.tone]}`}
        >
          <Icon
            className={`h-3.5 w-3.5 ${pill.spinning ? "animate-spin" : ""}`}
          />
          {!compact && <span>{pill.text}</span>}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          sideOffset={6}
          // The menu layer of the app's stacking order (kit/ui/layers.ts).
          className={`z-[1200] w-96 rounded-md border p-3 text-sm shadow-lg ${lightMode ? "bg-white text-slate-900" : "bg-slate-900 text-slate-100"}`}
        >
          <div className="mb-1 font-semibold">Sync queue</div>
          <div className="mb-2 text-xs opacity-80">
            {popoverSummary(entries)}
          </div>
          {list.length === 0 ? (
            <p className="text-xs">
              Queue is empty. If the counter above still shows items, it may be
              stale — close and reopen the app.
            </p>
          ) : (
            <ul className="max-h-64 space-y-2 overflow-y-auto">
              {list.map((e) => (
                <li
                  key={e.localId}
                  className="rounded border px-2 py-1 text-xs"
                >
                  <div>
                    <span className="font-mono">
                      {e.operation.toUpperCase()}
                    </span>{" "}
                    {e.tableName}
                  </div>
                  <div>
                    {e.status}
                    {e.retryCount ? ` · ${e.retryCount} retries` : ""}
                  </div>
                  <div className="opacity-70">
                    id {e.recordId.slice(0, 8)}… ·{" "}
                    {formatAge(now - Date.parse(e.timestamp))}
                  </div>
                  {e.lastError && (
                    <div className="text-red-500">
                      {shortError(e.lastError)}
                    </div>
                  )}
                </li>
              ))}
            </ul>
          )}
          <div className="mt-3 flex flex-wrap gap-2">
            {status.failed > 0 &&
              action(
                "Retry all",
                async () => {
                  await retryFailedItems();
                  await processQueue();
                  toast("Retrying queued items");
                  setTimeout(reread, 500);
                },
                "Retry failed",
              )}
            {status.pending > 0 &&
              status.failed === 0 &&
              action("Sync now", async () => {
                await processQueue();
                toast("Forcing sync");
                setTimeout(reread, 500);
              })}
            {list.length > 0 &&
              action(
                "Clear stuck",
                async () => {
                  const n = await clearOrphanedItems();
                  toast(
                    n > 0
                      ? `Cleared ${n} stuck ${n === 1 ? "item" : "items"}`
                      : "Nothing to clear",
                  );
                  reread();
                },
                "Clear failed",
              )}
            {action(
              "Clear all",
              async () => {
                if (
                  !(await askUser(
                    "Clear ALL queued items? Unsent edits will be lost permanently.",
                  ))
                )
                  return;
                await clearSyncQueue();
                toast("Queue cleared");
                reread();
              },
              "Clear failed",
              true,
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
