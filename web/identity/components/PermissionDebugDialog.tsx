import { useCallback, useEffect, useState } from "react";
import {
  Badge,
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  reportSave,
  saveBlobToFile,
} from "../../kit";
import { ALL_MODULES, type Verdict } from "../accessRules";
import { logger, messageOf } from "../logger";
import {
  checkModuleAccess,
  invalidateModuleAccessCache,
} from "../moduleAccess";

type Trace = {
  decision?: {
    precedence?: string;
    reasonCodes?: string[];
    blockedBy?: string | null;
  };
  lookups?: unknown;
};

/** Live module verdicts with the server's traces, for the signed-in user and one tour. */
export function PermissionDebugDialog(props: {
  open: boolean;
  onClose: () => void;
  lightMode?: boolean;
  currentUser: { id: string; email?: unknown; role?: unknown } | null;
  tour: { name?: unknown; artist_name?: unknown } | null;
  tourId: string | null;
}) {
  const { open, onClose, currentUser, tour, tourId } = props;
  const [verdicts, setVerdicts] = useState<Record<string, Verdict> | null>(
    null,
  );
  const [checkedAt, setCheckedAt] = useState<Date | null>(null);
  const [checking, setChecking] = useState(false);

  const check = useCallback(async () => {
    if (!currentUser || !tour || !tourId) return;
    setChecking(true);
    try {
      const out: Record<string, Verdict> = {};
      // Debug calls always ask the server and never touch the cache.
      for (const key of ALL_MODULES)
        out[key] = await checkModuleAccess(
          currentUser.id,
          (tour.artist_name as string) ?? null,
          tourId,
          key,
          true,
        );
      setVerdicts(out);
      setCheckedAt(new Date());
    } catch (e) {
      logger.error("Debug check failed:", messageOf(e));
    } finally {
      setChecking(false);
    }
  }, [currentUser, tour, tourId]);

  useEffect(() => {
    if (open) void check();
  }, [open, check]);

  if (!currentUser || !tour) return null;
  const traceJson = () =>
    JSON.stringify(
      { ...verdicts, checkedAt: checkedAt?.toISOString() },
      null,
      2,
    );
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[85vh] overflow-y-auto">
        <DialogHeader>
          <DialogTitle>🔍 Permission Debug Trace</DialogTitle>
        </DialogHeader>
        <section className="space-y-1 text-sm">
          <h3 className="font-semibold">
            Canonical Context (Single Source of Truth)
          </h3>
          <div>User ID: {currentUser.id}</div>
          <div>User Email: {String(currentUser.email ?? "")}</div>
          <div>Role: {String(currentUser.role || "user")}</div>
          <div>
            Artist Name (sent to resolver): {String(tour.artist_name ?? "")}
          </div>
          <div>Tour Name: {String(tour.name ?? "")}</div>
          <div>Tour ID: {tourId}</div>
          {checkedAt && (
            <div>
              Last Permission Check: {checkedAt.toLocaleTimeString()} (
              {Math.round((Date.now() - checkedAt.getTime()) / 1000)}s ago)
            </div>
          )}
        </section>
        <div className="flex gap-2">
          <Button
            size="sm"
            disabled={checking}
            onClick={() => {
              invalidateModuleAccessCache();
              void check();
            }}
          >
            {checking ? "Checking..." : "Force Refresh"}
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={async () => {
              await navigator.clipboard.writeText(traceJson());
              alert("Debug trace copied to clipboard");
            }}
          >
            Copy Trace
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              void reportSave(
                saveBlobToFile(
                  new Blob([traceJson()], { type: "application/json" }),
                  `permissions-debug-${String(currentUser.email ?? "")}-${String(tour.artist_name ?? "")}-${new Date().toISOString()}.json`,
                ),
              )
            }
          >
            Download JSON
          </Button>
        </div>
        {verdicts && (
          <>
            <section className="text-sm">
              <h3 className="font-semibold">Quick Diagnosis</h3>
              {ALL_MODULES.map((key) => {
                const v = verdicts[key]!;
                const trace = v.debug as Trace | undefined;
                return (
                  <div key={key}>
                    {key}:{" "}
                    <span
                      className={v.allowed ? "text-green-500" : "text-red-500"}
                    >
                      {v.allowed ? "✓ ALLOWED" : "✗ DENIED"}
                    </span>{" "}
                    ({trace?.decision?.precedence ?? "unknown"})
                  </div>
                );
              })}
            </section>
            <section className="space-y-2 text-sm">
              <h3 className="font-semibold">Detailed Module Traces</h3>
              {ALL_MODULES.map((key) => {
                const v = verdicts[key]!;
                const trace = v.debug as Trace | undefined;
                return (
                  <div key={key} className="rounded border p-2">
                    <div>
                      {v.allowed ? "✅" : "⛔"} {key}{" "}
                      <Badge>{v.allowed ? "ALLOWED" : "DENIED"}</Badge>
                    </div>
                    <div>Reason: {v.reason}</div>
                    {trace?.decision && (
                      <div>
                        Decision Path: Precedence: {trace.decision.precedence}{" "}
                        Codes: {(trace.decision.reasonCodes ?? []).join(", ")}
                        {trace.decision.blockedBy
                          ? ` Blocked By: ${trace.decision.blockedBy}`
                          : ""}
                      </div>
                    )}
                    {trace?.lookups ? (
                      <details>
                        <summary>View Database Lookups</summary>
                        <pre>{JSON.stringify(trace.lookups, null, 2)}</pre>
                      </details>
                    ) : null}
                    <details>
                      <summary>View Full Trace</summary>
                      <pre>{JSON.stringify(v, null, 2)}</pre>
                    </details>
                  </div>
                );
              })}
            </section>
          </>
        )}
        <p className="text-xs text-muted-foreground">
          <strong>Admin Debug Tool</strong> This debug panel bypasses cache and
          shows live permission resolution. Share the downloaded JSON with
          support if issues persist.
        </p>
      </DialogContent>
    </Dialog>
  );
}
