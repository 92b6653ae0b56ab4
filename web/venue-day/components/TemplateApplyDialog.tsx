import { useEffect, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  useOnce,
} from "../../kit";
import { useRefresh } from "../data";
import {
  applyTemplate,
  plural,
  rangePreview,
  rangeTargets,
  showDateText,
  templateItems,
  useTemplates,
} from "../templates";
import { TemplateCard, type TemplateDialogProps } from "./TemplateCard";

/** "Apply Day-Sheet Template": one template appended to this show or to a range of shows. */
export function ApplyDialog({ ctx, open, onClose }: TemplateDialogProps) {
  const templates = useTemplates(ctx.tourId, open);
  const refresh = useRefresh();
  const [chosen, setChosen] = useState<string | null>(null);
  const [range, setRange] = useState(false);
  const [from, setFrom] = useState(ctx.date.date);
  const [to, setTo] = useState(ctx.date.date);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(
    null,
  );
  // The range starts at the date the dialog is opened on, not where it was last left.
  const showDate = ctx.date.date;
  useEffect(() => {
    if (!open) return;
    setFrom(showDate);
    setTo(showDate);
  }, [open, showDate]);
  const template = templates.data?.find((t) => t.id === chosen);
  const targets = range ? rangeTargets(ctx.dates, from, to) : [ctx.date];
  const preview = rangePreview(targets);
  const reset = () => {
    setChosen(null);
    setRange(false);
    setResult(null);
    onClose();
  };
  // A new choice is a new apply; the one just done is not offered again.
  useEffect(() => setResult(null), [chosen, range, from, to]);
  const applying = useOnce(async () => {
    const r = await applyTemplate(template ?? null, targets, ctx.tourId);
    setResult(
      r.error
        ? { ok: false, text: r.error }
        : {
            ok: true,
            text: `Added ${plural(r.created, "item")} across ${plural(targets.length, "show")}.`,
          },
    );
    await refresh("QuelvarScheduleItem");
  });
  const busy = applying.busy;
  const list = templates.data ?? [];
  return (
    <Dialog open={open} onOpenChange={(o) => !o && reset()}>
      <DialogContent className="max-h-[90vh] overflow-auto">
        <DialogHeader>
          <DialogTitle>Apply Day-Sheet Template</DialogTitle>
          <DialogDescription>
            Pick a template and target — items are appended to the show's
            existing schedule.
          </DialogDescription>
        </DialogHeader>
        <Label>Template</Label>
        {templates.isLoading && <p className="text-sm">Loading templates…</p>}
        {list.length === 0 && !templates.isLoading && (
          <p className="text-sm">
            No templates saved on this tour yet. Open <b>Manage Templates</b> to
            create one.
          </p>
        )}
        {list.map((t) => (
          <button
            key={t.id}
            type="button"
            aria-pressed={chosen === t.id}
            onClick={() => setChosen(t.id)}
            className={`block w-full rounded border p-2 text-left ${chosen === t.id ? "border-orange-500" : ""}`}
          >
            <TemplateCard template={t} />
          </button>
        ))}
        <Label>Apply to</Label>
        <label className="flex gap-2 text-sm">
          <input
            type="radio"
            checked={!range}
            onChange={() => setRange(false)}
          />
          <span>
            This show
            <span className="block text-xs text-muted-foreground">
              {String(ctx.date.raw.name || "Current show")} ·{" "}
              {showDateText(ctx.date.date)}
            </span>
          </span>
        </label>
        <label className="flex gap-2 text-sm">
          <input type="radio" checked={range} onChange={() => setRange(true)} />
          <span>
            Show range
            <span className="block text-xs text-muted-foreground">
              Apply to every show in a date range on this tour
            </span>
          </span>
        </label>
        {range && (
          <div className="flex gap-2">
            <Label>
              From{" "}
              <Input
                type="date"
                value={from}
                onChange={(e) => setFrom(e.target.value)}
              />
            </Label>
            <Label>
              To{" "}
              <Input
                type="date"
                value={to}
                onChange={(e) => setTo(e.target.value)}
              />
            </Label>
          </div>
        )}
        {range && (
          <div
            className="rounded border p-2 text-sm"
            data-testid="range-preview"
          >
            <p className="font-medium">
              {plural(targets.length, "show")} in range
            </p>
            <ul>
              {preview.lines.map((line, i) => (
                <li key={i}>{line}</li>
              ))}
            </ul>
            {preview.more > 0 && <p>…and {preview.more} more</p>}
          </div>
        )}
        {result && (
          <p className={result.ok ? "text-green-600" : "text-red-600"}>
            {result.text}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={reset}>
            {result?.ok ? "Close" : "Cancel"}
          </Button>
          <Button
            disabled={
              busy ||
              !!result?.ok ||
              !template ||
              templateItems(template).length === 0 ||
              targets.length === 0
            }
            onClick={() => applying.run()}
          >
            {busy
              ? "Applying…"
              : targets.length
                ? `Apply to ${plural(targets.length, "show")}`
                : "Apply Template"}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
