import { Eraser, GitMerge, Info, RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import {
  clearAllAction,
  clearOrphansAction,
  resolveConflictsAction,
  retryAction,
  showDetails,
  type Dialogs,
} from "../bannerActions";
import { onInitialSyncProgress } from "../fullSync";
import { useSyncStatus } from "../hooks/useSyncStatus";
import { bannerFor } from "../syncDisplay";
import type { FullSyncProgress } from "../types";
import { askUser, supportEmail, tellUser } from "./askUser";

const TONES = {
  blue: "bg-blue-600",
  amber: "bg-amber-500 text-black",
  red: "bg-red-600",
} as const;

const dialogs: Dialogs = {
  ask: askUser,
  tell: tellUser,
  copy: (text) => navigator.clipboard.writeText(text),
  supportEmail: supportEmail(),
};

/** Bottom-left banner: first-sync progress, or failed entries with the actions on them. */
export function SyncStatusBanner({
  lightMode = false,
}: {
  lightMode?: boolean;
}) {
  const status = useSyncStatus();
  const [progress, setProgress] = useState<FullSyncProgress>({
    total: 0,
    completed: 0,
    current: "",
    inProgress: false,
  });
  const [showActions, setShowActions] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  useEffect(() => onInitialSyncProgress(setProgress), []);

  const banner = bannerFor(status, status.isOnline, progress);
  const shown = banner !== null;
  // The banner floats over the page; the room below keeps the page's end clear of it.
  useEffect(() => {
    const el = box.current;
    if (!shown || !el) return;
    const measure = () => setHeight(el.offsetHeight);
    measure();
    // Without the observer (a test's document) the first measure stands.
    if (typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, [shown]);
  if (!banner) return null;
  const button = (
    label: string,
    Icon: typeof Info,
    run: () => Promise<void>,
  ) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      className="rounded p-1 hover:bg-white/20"
      onClick={(e) => {
        e.stopPropagation();
        void run();
      }}
    >
      <Icon className="h-4 w-4" />
    </button>
  );
  return (
    <>
      <div
        aria-hidden="true"
        data-testid="sync-banner-room"
        style={{ height: height + 24 }}
      />
      <div
        ref={box}
        className={`fixed bottom-4 left-4 z-40 rounded-md px-3 py-2 text-sm shadow-lg ${TONES[banner.tone]} ${lightMode ? "text-white" : ""}`}
        role="status"
        onClick={() => setShowActions((v) => !v)}
      >
        <div>{banner.text}</div>
        {showActions && status.isOnline && !progress.inProgress && (
          <div className="mt-2 flex gap-1">
            {button("View details + copy diagnostic to clipboard", Info, () =>
              showDetails(dialogs),
            )}
            {status.conflicts > 0 &&
              button(
                "Resolve conflicts (Keep Mine / Keep Server per record)",
                GitMerge,
                () => resolveConflictsAction(dialogs),
              )}
            {button("Retry failed items", RotateCcw, retryAction)}
            {button("Clear orphaned items (deleted references)", Eraser, () =>
              clearOrphansAction(dialogs),
            )}
            {button("Clear all pending", Trash2, () => clearAllAction(dialogs))}
          </div>
        )}
      </div>
    </>
  );
}
