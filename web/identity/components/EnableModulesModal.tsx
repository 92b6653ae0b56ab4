import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../kit";
import { api } from "../../sync";
import { auth } from "../auth";
import { logger, messageOf } from "../logger";

const OFFERED: Array<[string, string]> = [
  ["budgeting", "Budgeting"],
  ["on_the_road", "On The Road"],
  ["quelvar", "Quelvar"],
  ["merch", "Merch"],
];
type Row = Record<string, unknown>;
const links = (tourId: string) =>
  api.entities.TourModuleLink.filter({ tour_id: tourId }) as Promise<Row[]>;

/** Lists a tour in other modules (one link row per module); the current module stays ticked. */
export function EnableModulesModal(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tourId: string | null;
  tourName: string | null;
  currentModule: string;
  lightMode?: boolean;
  onSuccess?: () => void;
}) {
  const { open, onOpenChange, tourId, tourName, currentModule, onSuccess } =
    props;
  const [ticked, setTicked] = useState<Set<string>>(new Set([currentModule]));
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open || !tourId) return;
    setLoading(true);
    links(tourId)
      .then((rows) =>
        setTicked(
          new Set([...rows.map((r) => String(r.module_name)), currentModule]),
        ),
      )
      .catch((e) => {
        logger.error("Failed to load enabled modules:", messageOf(e));
        setTicked(new Set([currentModule]));
      })
      .finally(() => setLoading(false));
  }, [open, tourId, currentModule]);

  if (!tourId || !tourName) return null;

  async function save() {
    setSaving(true);
    try {
      const me = await auth.me();
      const existing = await links(tourId!);
      const linked = new Set(existing.map((r) => String(r.module_name)));
      for (const module of ticked) {
        if (!linked.has(module)) {
          await api.entities.TourModuleLink.create({
            tour_id: tourId,
            module_name: module,
            enabled_at: new Date().toISOString(),
            enabled_by: me.email,
          });
        }
      }
      for (const row of existing) {
        const module = String(row.module_name);
        if (module !== currentModule && !ticked.has(module))
          await api.entities.TourModuleLink.delete(String(row.id));
      }
      onSuccess?.();
      onOpenChange(false);
    } catch (e) {
      logger.error("Failed to update modules:", messageOf(e));
      alert("Failed to update modules. Please try again.");
    } finally {
      setSaving(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Use "{tourName}" in other modules?</DialogTitle>
        </DialogHeader>
        <p className="text-sm">
          Select which modules this tour should be available in:
        </p>
        {loading ? (
          <Loader2 className="h-5 w-5 animate-spin" />
        ) : (
          <div className="space-y-2">
            {OFFERED.map(([key, label]) => {
              const current = key === currentModule;
              return (
                <label key={key} className="flex items-center gap-2">
                  <input
                    type="checkbox"
                    checked={ticked.has(key)}
                    disabled={current}
                    onChange={(e) =>
                      setTicked((s) => {
                        const next = new Set(s);
                        if (e.target.checked) next.add(key);
                        else next.delete(key);
                        return next;
                      })
                    }
                  />
                  {label}{" "}
                  {current && (
                    <span className="text-xs text-muted-foreground">
                      (Current module)
                    </span>
                  )}
                </label>
              );
            })}
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button onClick={save} disabled={loading || saving}>
            {saving ? "Enabling..." : "Save Changes"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
