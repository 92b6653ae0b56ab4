import { useEffect, useState } from "react";
import { useLocation, useNavigationType } from "react-router";
import { toast } from "sonner";
import { getUrlParams } from "../../kit/navigation";
import type { LayoutUser } from "./layoutServices";

interface LastError {
  message: string;
  time: string;
  stack: string;
}

/** Uncaught errors of the page, kept from the first mount on. */
let lastError: LastError | null = null;
if (typeof window !== "undefined") {
  window.addEventListener("error", (e) => {
    const err = e.error as Error | undefined;
    lastError = {
      message: err?.message ?? e.message,
      time: new Date().toISOString(),
      stack: (err?.stack ?? "").split("\n").slice(0, 3).join("\n"),
    };
  });
}

/** Red diagnostics button and card for administrators. */
export function AdminDiagnostics({ user }: { user: LayoutUser }) {
  const location = useLocation();
  const navType = useNavigationType();
  const [open, setOpen] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  const [moves, setMoves] = useState<{ time: string; route: string }[]>([]);
  const route = location.pathname + location.search;

  useEffect(() => {
    if (navType === "POP")
      setMoves((m) =>
        [{ time: new Date().toISOString(), route }, ...m].slice(0, 10),
      );
  }, [route, navType]);

  const params = getUrlParams();
  const context = {
    userId: user.id ?? null,
    email: user.email ?? null,
    role: user.role ?? null,
    tourId:
      params.get("tourId") ??
      params.get("id") ??
      params.get("tour_id") ??
      "null",
    artistId: params.get("artist_id") ?? "null",
    artistName: params.get("artistName") ?? "null",
  };

  async function copyAll() {
    const data = {
      route,
      context: {
        userId: context.userId,
        tourId: context.tourId,
        artistId: context.artistId,
        artistName: context.artistName,
      },
      navigation: moves,
      lastError,
    };
    await navigator.clipboard.writeText(JSON.stringify(data, null, 2));
    toast.success("Diagnostics copied to clipboard");
  }

  if (!open) {
    return (
      <button
        type="button"
        className="fixed bottom-4 right-4 z-40 rounded-full bg-red-600 px-3 py-2 text-xs text-white shadow"
        onClick={() => setOpen(true)}
      >
        🔍 Diagnostics
      </button>
    );
  }
  return (
    <div className="fixed bottom-4 right-4 z-40 w-96 rounded-lg border border-red-500 bg-slate-950 p-3 text-xs text-slate-200 shadow-xl">
      <div className="mb-2 flex items-center justify-between font-semibold">
        <span>Admin Diagnostics</span>
        <span className="flex gap-2">
          <button type="button" onClick={() => setCollapsed((c) => !c)}>
            {collapsed ? "▸" : "▾"}
          </button>
          <button
            type="button"
            aria-label="Close"
            onClick={() => setOpen(false)}
          >
            ×
          </button>
        </span>
      </div>
      {!collapsed && (
        <div className="space-y-2">
          <div>
            <b>Current Route</b>
            <div className="break-all">{route}</div>
          </div>
          <div>
            <b>Context</b>
            {Object.entries(context).map(([k, v]) => (
              <div key={k}>
                {k}: {String(v)}
              </div>
            ))}
          </div>
          <div>
            <b>Last Error</b>
            <pre className="whitespace-pre-wrap">
              {lastError
                ? `${lastError.message}\n${lastError.time}\n${lastError.stack}`
                : "none"}
            </pre>
          </div>
          <div>
            <b>Navigation (last 10)</b>
            {moves.map((m, i) => (
              <div key={i}>
                {m.time} {m.route}
              </div>
            ))}
          </div>
          <button
            type="button"
            className="rounded bg-red-600 px-2 py-1 text-white"
            onClick={() => void copyAll()}
          >
            Copy All Data
          </button>
        </div>
      )}
    </div>
  );
}
