import { useEffect, useSyncExternalStore } from "react";
import { Download, Loader2, X } from "lucide-react";
import { Button } from "../../kit/ui/Button";
import { updateFlow as flow } from "./updateStore";

/**
 * Offers a newer version of the desktop program, downloads and installs it, then
 * restarts the program. Renders nothing outside the desktop program, before an update
 * was found, and after the user dismissed it for this page load.
 */
export function UpdatePrompt() {
  const state = useSyncExternalStore(flow.subscribe, flow.getState);
  useEffect(() => flow.scheduleCheck(), []);

  if (!state.updateFound || state.dismissed || !state.info) return null;
  return (
    <div
      role="dialog"
      aria-label="Update Available"
      data-testid="update-prompt"
      className="fixed bottom-4 left-4 z-50 w-80 rounded-xl border bg-card p-4 text-card-foreground shadow-lg"
    >
      <div className="flex items-start justify-between gap-2">
        <div className="flex items-center gap-2">
          <Download className="h-5 w-5 text-primary" aria-hidden />
          <h3 className="font-semibold">Update Available</h3>
        </div>
        <button
          type="button"
          aria-label="Close"
          className="rounded p-1 text-muted-foreground hover:bg-accent"
          onClick={flow.dismiss}
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <p className="mt-2 text-sm text-muted-foreground">
        Version {state.info.version} is ready to install
      </p>
      {state.installing ? (
        <div className="mt-3 space-y-2">
          <div className="flex items-center gap-2 text-sm">
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
            <span data-testid="update-progress">
              Downloading... {state.progress}%
            </span>
          </div>
          <div className="h-2 w-full overflow-hidden rounded bg-muted">
            <div
              className="h-full bg-primary transition-all"
              style={{ width: `${state.progress}%` }}
            />
          </div>
        </div>
      ) : (
        <div className="mt-3 flex gap-2">
          <Button size="sm" onClick={() => flow.updateNow()}>
            Update Now
          </Button>
          <Button size="sm" variant="outline" onClick={flow.dismiss}>
            Later
          </Button>
        </div>
      )}
    </div>
  );
}
