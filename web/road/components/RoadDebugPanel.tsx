// The road list's corner panel showing how its sign-in and reads went, to copy into a report.
import { Button } from "../../kit";
import type { Init, RoadUser } from "../useRoadSignIn";

export function RoadDebugPanel({
  diagnostics,
  init,
  permsLoaded,
  user,
  statuses,
  onRetryInit,
  onRetryQueries,
}: {
  diagnostics: () => unknown;
  init: Init;
  permsLoaded: boolean;
  user: RoadUser | null;
  statuses: { tours: string; artists: string; links: string };
  onRetryInit: () => void;
  onRetryQueries: () => void;
}) {
  return (
    // Left of the administrator's diagnostics button, which sits in the bottom right corner.
    <details className="fixed bottom-2 right-36 z-40 max-w-xs rounded border bg-background p-2 text-xs">
      <summary>OnTheRoad Debug</summary>
      <pre>{JSON.stringify(diagnostics(), null, 2)}</pre>
      <div className="mt-1 grid gap-1">
        <div>Init Status: {init}</div>
        <div>Permissions: {permsLoaded ? "loaded" : "loading"}</div>
        <div>
          User: {user?.email ?? "not loaded"} ({user?.role ?? "no role"})
        </div>
        <div>Tours Query: {statuses.tours}</div>
        <div>Artists Query: {statuses.artists}</div>
        <div>Module Links Query: {statuses.links}</div>
      </div>
      <div className="mt-1 flex gap-1">
        <Button
          size="sm"
          variant="outline"
          onClick={(e) => {
            // The second click of a double click copies nothing more.
            if (e.detail > 1) return;
            return navigator.clipboard
              .writeText(JSON.stringify(diagnostics(), null, 2))
              .then(
                () => window.alert("Diagnostics copied to clipboard"),
                (err: unknown) =>
                  window.alert(
                    `Could not copy the diagnostics: ${err instanceof Error ? err.message : String(err)}`,
                  ),
              );
          }}
        >
          Copy
        </Button>
        <Button size="sm" variant="outline" onClick={onRetryInit}>
          Retry Init
        </Button>
        <Button size="sm" variant="outline" onClick={onRetryQueries}>
          Retry Queries
        </Button>
      </div>
    </details>
  );
}
