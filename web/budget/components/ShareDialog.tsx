import { useEffect, useState } from "react";
import {
  Button,
  CreatedShareLink,
  ListedShareRow,
  SHARE_EXPIRY_OPTIONS,
  ShareError,
  SharePasswordField,
  useShareLinks,
  type ListedShare,
  SelectField,
  TickField,
} from "../../kit";
import { callFunction } from "../functionCall";
import { DialogFrame } from "./DialogFrame";
import type { Row } from "../data";

interface ShareRecord extends ListedShare {
  scenario_id: string | null;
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
  const [scenarioId, setScenarioId] = useState<string>("");
  const [expires, setExpires] = useState("30d");
  const [password, setPassword] = useState("");
  const [flags, setFlags] = useState<Record<string, boolean>>({});
  const [locked, setLocked] = useState(false);
  const links = useShareLinks<ShareRecord>(shareCall, { tour_id: tourId });
  const { shares, listing, generating, url, setUrl, error, setError, list } =
    links;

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
  }, [open, list, scenarios, selectedScenarioId, setUrl, setError]);

  const generate = () =>
    links.create({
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
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      title="Share this budget"
      width="max-w-2xl"
    >
      <ShareError error={error} onDismiss={() => setError(null)} />
      {url ? (
        <CreatedShareLink
          url={url}
          onAnother={() => setUrl(null)}
          onError={setError}
        />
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
          <SharePasswordField
            id="share-password"
            value={password}
            onValue={setPassword}
          />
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
            onClick={() => generate()}
          >
            {generating ? " Generating..." : "Generate share link"}
          </Button>
        </div>
      )}
      <div className="flex flex-col gap-1">
        <div className="font-medium">Active shares {listing && "…"}</div>
        {shares.length === 0 ? (
          <p className="text-sm text-muted-foreground">No active shares yet.</p>
        ) : (
          shares.map((s) => (
            <ListedShareRow
              key={s.id}
              share={s}
              title={String(
                scenarios.find((x) => x.id === s.scenario_id)?.name ??
                  "Default scenario",
              )}
              onRevoke={() => links.revoke(s)}
            />
          ))
        )}
      </div>
    </DialogFrame>
  );
}
