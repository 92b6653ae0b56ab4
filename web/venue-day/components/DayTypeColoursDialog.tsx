import { memo, useMemo, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  toast,
  useStoredForm,
} from "../../kit";
import {
  saveDayTypeOverrides,
  useRefreshDayTypes,
  type OverrideRow,
} from "../dayTypes";
import { type Row } from "../vocabulary";
import { messageOf } from "../../data/logger";
import { DAY_TYPE_SWATCHES, DAY_TYPES, resolveDayTypes } from "../../places";

const rowsOf = (overrides: Row[]): OverrideRow[] =>
  DAY_TYPES.map((d) => {
    const o = overrides.find((x) => x.type_key === d.key);
    const s = (k: string) =>
      o && typeof o[k] === "string" ? (o[k] as string) : "";
    return {
      type_key: d.key,
      label: s("label"),
      color_from: s("color_from"),
      color_to: s("color_to"),
      color_from_hero: s("color_from_hero"),
      color_to_hero: s("color_to_hero"),
    };
  });
const blank = (r: OverrideRow): OverrideRow => ({
  ...r,
  label: "",
  color_from: "",
  color_to: "",
  color_from_hero: "",
  color_to_hero: "",
});

/**
 * The dialog is drawn with the tour page, whose every switch of date would build its closed
 * content again; memoised, it is drawn again only when its own inputs change.
 */
export const DayTypeColoursDialog = memo(function DayTypeColoursDialog({
  open,
  onOpenChange,
  artistId,
  artistName,
  overrides,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  artistId: string;
  artistName: string;
  overrides: Row[];
}) {
  // Keyed by day type: a day type edited here keeps its edits when the overrides are read again.
  const stored = useMemo(
    () => Object.fromEntries(rowsOf(overrides).map((r) => [r.type_key, r])),
    [overrides],
  );
  const [byType, patchTypes] = useStoredForm(open, artistId, stored);
  const rows = DAY_TYPES.map((d) => byType[d.key]);
  const [saving, setSaving] = useState(false);
  const refresh = useRefreshDayTypes();
  const patch = (i: number, p: Partial<OverrideRow>) =>
    patchTypes({ [rows[i].type_key]: { ...rows[i], ...p } });
  const save = async () => {
    setSaving(true);
    try {
      await saveDayTypeOverrides(
        artistId,
        rows.map((r) => ({
          type_key: r.type_key,
          label: r.label?.trim() || null,
          color_from: r.color_from || null,
          color_to: r.color_to || null,
          color_from_hero: r.color_from_hero || null,
          color_to_hero: r.color_to_hero || null,
        })),
      );
      await refresh();
      onOpenChange(false);
    } catch (e) {
      // The dialog stays open with what was typed, to be saved again.
      toast({
        variant: "destructive",
        title: "Could not save the day types",
        description: messageOf(e),
      });
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-auto">
        <DialogHeader>
          <DialogTitle>Day type colours</DialogTitle>
          <DialogDescription>For {artistName}</DialogDescription>
        </DialogHeader>
        {rows.map((r, i) => {
          const d = DAY_TYPES[i];
          const preview = resolveDayTypes([{ id: "x", ...r }])[i];
          return (
            <div
              key={r.type_key}
              className="space-y-1 rounded border p-2"
              data-testid={`daytype-${r.type_key}`}
            >
              <div
                className="h-6 rounded"
                style={{ background: preview.gradient }}
              />
              <Input
                aria-label={`${d.label} label`}
                placeholder={d.label}
                value={r.label ?? ""}
                onChange={(e) => patch(i, { label: e.target.value })}
              />
              <p className="text-xs">Default: {d.label}</p>
              <div className="flex flex-wrap gap-1">
                {DAY_TYPE_SWATCHES.map((s) => (
                  <button
                    key={s.label}
                    type="button"
                    title={s.label}
                    className="h-5 w-5 rounded"
                    style={{
                      background: `linear-gradient(135deg, ${s.colours[0]}, ${s.colours[1]})`,
                    }}
                    onClick={() =>
                      patch(i, {
                        color_from: s.colours[0],
                        color_to: s.colours[1],
                        color_from_hero: s.colours[2],
                        color_to_hero: s.colours[3],
                      })
                    }
                  >
                    {r.color_from?.toLowerCase() === s.colours[0].toLowerCase()
                      ? "✓"
                      : ""}
                  </button>
                ))}
                <Button
                  size="sm"
                  variant="ghost"
                  title="Reset to default"
                  onClick={() => patch(i, blank(r))}
                >
                  Reset
                </Button>
              </div>
            </div>
          );
        })}
        <div className="flex justify-between gap-2">
          <Button
            variant="ghost"
            onClick={() =>
              patchTypes(
                Object.fromEntries(rows.map((r) => [r.type_key, blank(r)])),
              )
            }
          >
            Reset all to defaults
          </Button>
          <span className="flex gap-2">
            <Button variant="outline" onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button disabled={saving} onClick={() => save()}>
              Save changes
            </Button>
          </span>
        </div>
      </DialogContent>
    </Dialog>
  );
});
