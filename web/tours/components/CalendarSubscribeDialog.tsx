import { Check, Copy } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../../kit";
import { api } from "../../sync/index";

/** The public site's base address, where the gateway serves the feed. */
const FEED_BASE = (
  (import.meta.env.VITE_PUBLIC_SITE_URL as string | undefined) ||
  (import.meta.env.VITE_SUPABASE_URL as string | undefined) ||
  ""
).replace(/\/+$/, "");

/** The user's feed token; `revoke` retires the current one and hands out a new one. */
async function feedToken(revoke = false): Promise<string> {
  const { data, error } = await api.functions.invoke(
    "calendar-feed-token",
    revoke ? { revoke: true } : {},
  );
  if (error) {
    const status = (error as { context?: { status?: number } }).context?.status;
    throw new Error(
      status
        ? `Failed (${status})`
        : error.message || "Failed to load subscribe link",
    );
  }
  const token = (data as { token?: unknown } | null)?.token;
  if (typeof token !== "string" || !token)
    throw new Error("Failed to load subscribe link");
  return token;
}

/** "Subscribe to your tour calendar": the feed address for outside calendar programs. */
export function CalendarSubscribeDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const load = useCallback((revoke: boolean) => {
    setUrl(null);
    setError(null);
    feedToken(revoke)
      .then((token) => setUrl(`${FEED_BASE}/calendar/${token}.ics`))
      .catch((e: unknown) =>
        setError(
          e instanceof Error && e.message
            ? e.message
            : "Failed to load subscribe link",
        ),
      );
  }, []);
  useEffect(() => {
    if (open) load(false);
  }, [open, load]);
  const webcal = url ? url.replace(/^https?:/, "webcal:") : "";
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent data-testid="calendar-subscribe">
        <DialogHeader>
          <DialogTitle>Subscribe to your tour calendar</DialogTitle>
        </DialogHeader>
        <p className="text-sm">
          Add your tour dates to Apple Calendar, Google Calendar, or Outlook.
          The feed updates automatically when you make changes in Quelvar Suite.
        </p>
        {error ? (
          <p className="text-sm text-red-600">{error}</p>
        ) : !url ? (
          <p className="text-sm">Generating your link…</p>
        ) : (
          <div className="space-y-3 text-sm">
            <label className="block font-medium" htmlFor="feed-url">
              Calendar feed URL
            </label>
            <div className="flex gap-2">
              <input
                id="feed-url"
                readOnly
                className="flex-1 rounded border px-2 py-1 text-black"
                value={url}
                onFocus={(e) => e.target.select()}
              />
              <button
                type="button"
                aria-label="Copy"
                onClick={() => {
                  void navigator.clipboard?.writeText(url);
                  setCopied(true);
                  setTimeout(() => setCopied(false), 2000);
                }}
              >
                {copied ? (
                  <Check className="h-4 w-4" />
                ) : (
                  <Copy className="h-4 w-4" />
                )}
              </button>
            </div>
            <p className="font-medium">How to subscribe:</p>
            <p>
              <b>Apple Calendar:</b> <a href={webcal}>click here</a>, or File →
              New Calendar Subscription, paste the URL.
            </p>
            <p>
              <b>Google Calendar:</b> Other calendars → + → From URL, paste the
              URL.
            </p>
            <p>
              <b>Outlook:</b> Add calendar → Subscribe from web, paste the URL.
            </p>
            <p>
              Keep this link private — anyone with it can see your tour dates.
            </p>
            <button
              type="button"
              className="text-red-600 underline"
              onClick={() => load(true)}
            >
              Revoke this link and make a new one
            </button>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
