import { ArrowLeft, Loader2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Button, createPageUrl, toast, useConfirm } from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { auth, type CurrentUser } from "../../identity";
import { api } from "../../sync/index";
import { daysLeft, dueForPurge, inBin } from "../tourBin";
import type { TourRow } from "../tourLists";

const logger = createLogger("TourBin");
const deletedOn = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
  year: "numeric",
});

/** Tours moved to the bin: restore, delete for good, and the 14-day purge while it is open. */
export default function TourBin() {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [tours, setTours] = useState<TourRow[] | null>(null);
  // Each tour is purged at most once per visit, even when the list is re-read meanwhile.
  const purged = useRef(new Set<string>());

  const reload = useCallback(async () => {
    const all = (await api.entities.Tour.list().catch(() => [])) as TourRow[];
    const now = new Date();
    const due = all.filter(
      (t) => dueForPurge(t, now) && !purged.current.has(t.id),
    );
    for (const t of due) {
      purged.current.add(t.id);
      await api.entities.Tour.delete(t.id).catch((e: unknown) =>
        logger.error("[TourBin] Purge failed:", e),
      );
    }
    const gone = new Set(due.map((t) => t.id));
    setTours(all.filter((t) => inBin(t) && !gone.has(t.id)));
  }, []);

  useEffect(() => {
    void auth
      .me()
      .then(setMe)
      .catch(() => setMe(null));
  }, []);
  useEffect(() => {
    if (me?.role === "admin") void reload();
  }, [me, reload]);

  const toTours = () => navigate(createPageUrl("Tours"));
  if (!me || (me.role === "admin" && !tours)) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
      </div>
    );
  }
  if (me.role !== "admin") {
    return (
      <div className="py-16 text-center" data-testid="bin-denied">
        <h1 className="mb-4 text-xl font-semibold">Access denied</h1>
        <Button onClick={toTours}>Back to Tours</Button>
      </div>
    );
  }

  /** A change of one tour, then the list re-read; a failed change is said and hides nothing. */
  const change = async (write: () => Promise<unknown>, failure: string) => {
    try {
      await write();
    } catch (e) {
      logger.error(`[TourBin] ${failure}:`, e);
      toast({
        title: failure,
        description: messageOf(e),
        variant: "destructive",
      });
      return;
    }
    await reload();
  };
  const restore = (t: TourRow) =>
    change(
      () =>
        api.entities.Tour.update(t.id, {
          status: "planning",
          deleted_at: null,
        }),
      "Could not restore the tour",
    );
  const forget = async (t: TourRow) => {
    const yes = await confirm({
      title: "Permanently Delete Tour",
      message: `Permanently delete "${String(t.name ?? "")}"? This cannot be undone.`,
      confirmText: "Delete Forever",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    await change(
      () => api.entities.Tour.delete(t.id),
      "Could not delete the tour",
    );
  };
  const now = new Date();

  return (
    <div
      className="mx-auto w-full max-w-4xl space-y-6 px-4 py-6"
      data-testid="tour-bin"
    >
      <div className="flex items-center gap-3">
        <button type="button" aria-label="Back" onClick={toTours}>
          <ArrowLeft className="h-5 w-5" />
        </button>
        <div>
          <h1 className="text-2xl font-bold">Tour Bin</h1>
          <p className="text-sm text-slate-500">
            Deleted tours are kept for 14 days before being permanently removed
          </p>
        </div>
      </div>
      {tours!.length === 0 ? (
        <div className="py-12 text-center">
          <h2 className="text-lg font-semibold">Bin is empty</h2>
          <p className="text-sm text-slate-500">No deleted tours to show</p>
        </div>
      ) : (
        <ul className="space-y-3">
          {tours!.map((t) => (
            <li
              key={t.id}
              data-testid="bin-tour"
              className="flex items-center justify-between rounded-lg border bg-card p-4 text-card-foreground"
            >
              <div>
                <p className="font-semibold">{String(t.name ?? "")}</p>
                <p className="text-sm text-slate-500">
                  {String(t.artist_name ?? "")}
                </p>
                <p className="text-xs text-slate-500">
                  Deleted:{" "}
                  {deletedOn.format(
                    typeof t.deleted_at === "string"
                      ? new Date(t.deleted_at)
                      : now,
                  )}
                </p>
                <p className="text-xs text-slate-500">
                  {daysLeft(t, now)} days until permanent deletion
                </p>
              </div>
              <div className="flex gap-2">
                <Button variant="outline" onClick={() => restore(t)}>
                  Restore
                </Button>
                <Button variant="destructive" onClick={() => forget(t)}>
                  Delete Forever
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
