import { useCallback, useEffect, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  useConfirm,
} from "../../app/kit";
import { callFunction, messageOf } from "../functionCall";
import { SelectField, TickField } from "./FormFields";
import type { Row } from "../data";

export const SHARE_EXPIRY_OPTIONS = [
  { value: "7d", label: "7 days" },
  { value: "30d", label: "30 days" },
  { value: "18m", label: "18 months" },
  { value: "never", label: "Never" },
] as const;

interface ShareRecord {
  id: string;
  scenario_id: string | null;
  is_locked: boolean;
  has_password: boolean;
  expires_at: string | null;
  view_count: number;
  last_viewed_at: string | null;
}

/** One call of the share function; a failure carries the answer's error, else "HTTP <status>". */
const shareCall = (body: Record<string, unknown>) =>
  callFunction("share-budget-token", body);

const FLAGS = [
  ["hide_actuals", "Actuals (allocated expenses & variance)"],
  ["hide_notes", "Notes"],
  ["hide_adjustments", "Adjustments in actuals"],
] as const;

export function ShareDialog({
  open,
  onOpenChange,
  tourId,
  scenarios,
  selectedScenarioId,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  scenarios: Row[];
  selectedScenarioId: string | null;
}) {
  const confirm = useConfirm();
  const [scenarioId, setScenarioId] = useState<string>("");
  const [expires, setExpires] = useState("30d");
  const [password, setPassword] = useState("");
  const [flags, setFlags] = useState<Record<string, boolean>>({});
  const [locked, setLocked] = useState(false);
  const [shares, setShares] = useState<ShareRecord[]>([]);
  const [listing, setListing] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const list = useCallback(async () => {
    setListing(true);
    try {
      const answer = await shareCall({ action: "list", tour_id: tourId });
      setShares((answer.shares as ShareRecord[]) ?? []);
    } catch (e) {
      setError(`Couldn't load active shares: ${messageOf(e)}`);
    } finally {
      setListing(false);
    }
  }, [tourId]);

  useEffect(() => {
    if (!open) {
      setUrl(null);
      setError(null);
      setPassword("");
      return;
    }
    const chosen =
      selectedScenarioId ??
      scenarios.find((s) => s.is_default)?.id ??
      scenarios[0]?.id ??
      "";
    setScenarioId(chosen);
    void list();
  }, [open, list, scenarios, selectedScenarioId]);

  const generate = async () => {
    setGenerating(true);
    try {
      const answer = await shareCall({
        action: "create",
        tour_id: tourId,
        scenario_id: scenarioId || null,
        share_options: {
          hide_actuals: !!flags.hide_actuals,
          hide_notes: !!flags.hide_notes,
          hide_adjustments: !!flags.hide_adjustments,
          include_expenses: !!flags.include_expenses,
          include_cash_tracker: !!flags.include_cash_tracker,
        },
        password: password.trim() || null,
        is_locked: locked,
        expires_in: expires,
      });
      setUrl(String(answer.url ?? ""));
      void list();
    } catch (e) {
      setError(`Couldn't create share: ${messageOf(e)}`);
    } finally {
      setGenerating(false);
    }
  };

  const revoke = async (share: ShareRecord) => {
    const ok = await confirm({
      title: "Revoke share?",
      message: "The link will stop working immediately for anyone who has it.",
      confirmText: "Revoke",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await shareCall({ action: "revoke", share_id: share.id });
      void list();
    } catch (e) {
      setError(`Couldn't revoke: ${messageOf(e)}`);
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(url ?? "");
      setCopied(true);
      setTimeout(() => setCopied(false), 2_500);
    } catch (e) {
      setError(`Copy failed: ${messageOf(e)}`);
    }
  };

  const tick = (key: string, label: string, hint?: string) => (
    <TickField
      key={key}
      id={`share-${key}`}
      label={label}
      hint={hint}
      checked={!!flags[key]}
      onChecked={(v) => setFlags((f) => ({ ...f, [key]: v }))}
    />
  );

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>Share this budget</DialogTitle>
        </DialogHeader>
        {error && (
          <div
            role="alert"
            className="flex items-center justify-between rounded bg-red-100 p-2 text-sm text-red-800"
          >
            {error}
            <Button size="sm" variant="ghost" onClick={() => setError(null)}>
              Dismiss
            </Button>
          </div>
        )}
        {url ? (
          <div className="flex flex-col gap-2">
            <p className="text-sm">
              Share link created. Copy it now — for security, this URL is shown{" "}
              <strong>once only</strong>.
            </p>
            <Input
              aria-label="Share link"
              readOnly
              value={url}
              onFocus={(e) => e.currentTarget.select()}
            />
            <div className="flex gap-2">
              <Button onClick={() => void copy()}>
                {copied ? " Copied" : "Copy"}
              </Button>
              <Button
                variant="outline"
                onClick={() => window.open(url, "_blank", "noopener")}
              >
                {" "}
                Open in new tab
              </Button>
              <Button variant="outline" onClick={() => setUrl(null)}>
                Create another
              </Button>
            </div>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <SelectField
              id="share-scenario"
              label="Scenario"
              placeholder="Pick a scenario"
              value={scenarioId}
              onValue={setScenarioId}
              options={scenarios.map((s) => ({
                value: s.id,
                label: `${String(s.name ?? "")}${s.is_default ? " (default)" : ""}`,
              }))}
            />
            <SelectField
              id="share-expires"
              label="Expires"
              value={expires}
              onValue={setExpires}
              options={SHARE_EXPIRY_OPTIONS}
            />
            <Label htmlFor="share-password">Password (optional)</Label>
            <Input
              id="share-password"
              type="password"
              maxLength={64}
              placeholder="Leave blank for no password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <p className="text-xs text-muted-foreground">
              If set, the recipient's browser will prompt them for the password.
            </p>
            <div className="font-medium">Hide from recipient</div>
            {FLAGS.map(([k, l]) => tick(k, l))}
            <div className="font-medium">Include extra data (opt-in)</div>
            {tick(
              "include_expenses",
              "Live expenses from On The Road",
              "List of receipts as they're logged. For sharing with management while on tour.",
            )}
            {tick(
              "include_cash_tracker",
              "Cash tracker",
              "Starting cash, cash income, cash expenses, and cash on hand. Sensitive — only share with trusted recipients.",
            )}
            <TickField
              id="share-locked"
              label="Lock to today's version"
              hint="Recipients see the budget exactly as it is now. Future changes won't appear in the link."
              checked={locked}
              onChecked={setLocked}
            />
            <Button
              disabled={!scenarioId || generating}
              onClick={() => void generate()}
            >
              {generating ? " Generating..." : "Generate share link"}
            </Button>
          </div>
        )}
        <div className="flex flex-col gap-1">
          <div className="font-medium">Active shares {listing && "…"}</div>
          {shares.length === 0 ? (
            <p className="text-sm text-muted-foreground">
              No active shares yet.
            </p>
          ) : (
            shares.map((s) => (
              <div
                key={s.id}
                data-testid="active-share"
                className="flex items-center justify-between rounded border p-2 text-sm"
              >
                <div>
                  <div>
                    {String(
                      scenarios.find((x) => x.id === s.scenario_id)?.name ??
                        "Default scenario",
                    )}
                    {s.is_locked && (
                      <span title="Locked snapshot"> locked</span>
                    )}
                    {s.has_password && (
                      <span title="Password protected"> password</span>
                    )}
                  </div>
                  <div className="text-xs">
                    Expires{" "}
                    {s.expires_at
                      ? new Date(s.expires_at).toLocaleDateString("en-GB", {
                          day: "2-digit",
                          month: "short",
                          year: "numeric",
                        })
                      : "Never"}{" "}
                    • {s.view_count} view{s.view_count === 1 ? "" : "s"}
                  </div>
                  <div className="text-xs">
                    {s.last_viewed_at
                      ? `Last viewed ${new Date(s.last_viewed_at).toLocaleString("en-GB")}`
                      : "Not yet viewed"}
                  </div>
                </div>
                <Button
                  size="sm"
                  variant="ghost"
                  title="Revoke this share"
                  onClick={() => void revoke(s)}
                >
                  Revoke
                </Button>
              </div>
            ))
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
