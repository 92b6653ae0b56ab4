// "Share day sheet": a tour admin makes a read-only link to one or more dates' day sheets, and
// sees and revokes the live links of the shown date.
import { useEffect, useState } from "react";
import {
  Button,
  CreatedShareLink,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Label,
  ListedShareRow,
  SHARE_EXPIRY_OPTIONS,
  ShareError,
  SharePasswordField,
  useShareLinks,
} from "../../kit";
import type { TourDate } from "../data";
import { ALL_SECTIONS } from "../travel/daySheet";
import { SHARE_SECTIONS, shareCall, type DaySheetShare } from "./shareApi";

const ddMonYyyy = (day: string) =>
  new Date(`${day}T12:00:00`).toLocaleDateString("en-GB", {
    day: "2-digit",
    month: "short",
    year: "numeric",
  });
const weekdayDdMon = (day: string) =>
  new Date(`${day}T12:00:00`).toLocaleDateString("en-GB", {
    weekday: "short",
    day: "2-digit",
    month: "short",
  });

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function DaySheetShareDialog({
  open,
  onOpenChange,
  tourId,
  date,
  dates,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string;
  date: TourDate;
  dates: TourDate[];
}) {
  const sorted = [...dates].sort((a, b) => a.date.localeCompare(b.date));
  const [days, setDays] = useState<Set<string>>(new Set([date.id]));
  const [editingDays, setEditingDays] = useState(false);
  const [expires, setExpires] = useState("30d");
  const [password, setPassword] = useState("");
  const [sections, setSections] = useState(ALL_SECTIONS);
  const [locked, setLocked] = useState(false);
  const links = useShareLinks<DaySheetShare>(shareCall, {
    tour_id: tourId,
    venue_id: date.id,
  });
  const { url, setUrl, error, setError, list } = links;

  useEffect(() => {
    if (!open) {
      setUrl(null);
      setPassword("");
      setError(null);
      return;
    }
    setDays(new Set([date.id]));
    setEditingDays(false);
    void list();
  }, [open, date.id, list, setUrl, setError]);

  const chosenSections = SHARE_SECTIONS.filter((s) => sections[s.key]).length;
  const n = days.size;
  const generate = () =>
    links.create({
      tour_id: tourId,
      venue_ids: sorted.filter((d) => days.has(d.id)).map((d) => d.id),
      share_options: sections,
      password: password.trim() || null,
      is_locked: locked,
      expires_in: expires,
    });

  const only = n === 1 ? sorted.find((d) => days.has(d.id)) : undefined;
  const summary =
    n === 0
      ? "No days selected"
      : only
        ? `${weekdayDdMon(only.date)} · ${String(only.raw.name || "(unnamed)")}`
        : `${n} days selected`;
  const dayButton = editingDays
    ? "Done"
    : n === 1 && days.has(date.id)
      ? "Add more days"
      : "Edit";

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Share day sheet</DialogTitle>
          <DialogDescription>
            {String(date.raw.name || "this day sheet")} · {ddMonYyyy(date.date)}
          </DialogDescription>
        </DialogHeader>
        <ShareError error={error} onDismiss={() => setError(null)} />
        {url ? (
          <CreatedShareLink
            url={url}
            onAnother={() => setUrl(null)}
            onError={setError}
          />
        ) : (
          <div className="flex flex-col gap-2">
            {dates.length > 1 && (
              <div className="rounded border p-2">
                <div className="font-medium">Days included</div>
                <div className="flex items-center justify-between text-sm">
                  <span data-testid="share-days-summary">{summary}</span>
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() => setEditingDays(!editingDays)}
                  >
                    {dayButton}
                  </Button>
                </div>
                {editingDays &&
                  sorted.map((d) => (
                    <label key={d.id} className="flex items-center gap-2">
                      <input
                        type="checkbox"
                        checked={days.has(d.id)}
                        onChange={(e) => {
                          const next = new Set(days);
                          if (e.target.checked) next.add(d.id);
                          else next.delete(d.id);
                          setDays(next);
                        }}
                      />
                      {weekdayDdMon(d.date)} ·{" "}
                      {String(d.raw.name || "(unnamed)")}
                    </label>
                  ))}
              </div>
            )}
            <Label htmlFor="daysheet-share-expires">Expires</Label>
            <select
              id="daysheet-share-expires"
              className="rounded border bg-background p-1"
              value={expires}
              onChange={(e) => setExpires(e.target.value)}
            >
              {SHARE_EXPIRY_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
            <SharePasswordField
              id="daysheet-share-password"
              value={password}
              onValue={setPassword}
            />
            <div className="font-medium">Include in the shared view</div>
            {SHARE_SECTIONS.map((s) => (
              <label key={s.key} className="flex items-start gap-2 text-sm">
                <input
                  type="checkbox"
                  aria-label={s.label}
                  checked={sections[s.key]}
                  onChange={(e) =>
                    setSections({ ...sections, [s.key]: e.target.checked })
                  }
                />
                <span>
                  {s.label}
                  <span className="block text-xs text-muted-foreground">
                    {s.help}
                  </span>
                </span>
              </label>
            ))}
            <label className="flex items-start gap-2 text-sm">
              <input
                type="checkbox"
                aria-label="Lock to today's version"
                checked={locked}
                onChange={(e) => setLocked(e.target.checked)}
              />
              <span>
                Lock to today's version
                <span className="block text-xs text-muted-foreground">
                  Recipients see the day sheet exactly as it is now. Future
                  changes won't appear in the link.
                </span>
              </span>
            </label>
            <Button
              disabled={links.generating || chosenSections === 0 || n === 0}
              onClick={() => generate()}
            >
              {links.generating
                ? "Generating..."
                : n > 1
                  ? `Generate share link (${n} days)`
                  : "Generate share link"}
            </Button>
            {chosenSections === 0 && (
              <p className="text-xs">Pick at least one section to include.</p>
            )}
            {n === 0 && (
              <p className="text-xs">Pick at least one day to include.</p>
            )}
          </div>
        )}
        <div className="flex flex-col gap-1">
          <div className="font-medium">Active shares for this show</div>
          {links.shares.length === 0 ? (
            <p className="text-sm text-muted-foreground">
              No active shares yet.
            </p>
          ) : (
            links.shares.map((s) => {
              const count = SHARE_SECTIONS.filter(
                (x) => s.share_options?.[x.key],
              ).length;
              return (
                <ListedShareRow
                  key={s.id}
                  share={s}
                  title={
                    <>
                      {plural(count, "section")}
                      {s.day_count > 1 && (
                        <span title="Covers multiple days">
                          {" "}
                          {s.day_count} days
                        </span>
                      )}
                    </>
                  }
                  onRevoke={() => links.revoke(s)}
                />
              );
            })
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
