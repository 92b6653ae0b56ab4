import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Check, X } from "lucide-react";
import {
  Badge,
  Button,
  Card,
  Input,
  Label,
  Textarea,
  useConfirm,
} from "../../kit";
import { api } from "../../sync";
import {
  SECTION_ENTITIES,
  readSection,
  recordCopy,
  repo,
  type Row,
} from "../data";

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();
const FIELDS = [
  ["foh_contact", "FOH Engineer"],
  ["monitor_contact", "Monitor Engineer"],
  ["tm_contact", "Tour Manager"],
] as const;
// What linking a pack to a tour copies (custom sections and the party stay with the original).
const COPIED = [
  SECTION_ENTITIES.stagePlot,
  SECTION_ENTITIES.channels,
  SECTION_ENTITIES.backline,
  SECTION_ENTITIES.hospitality,
  SECTION_ENTITIES.attachments,
];

/** Creates the tour's copy of a pack with its plot, channels, backline, hospitality and attachments. */
export async function linkPackToTour(pack: Row, tour: Row): Promise<void> {
  const made = await repo("RiderPack").create({
    artist_id: pack.artist_id ?? null,
    artist_name: pack.artist_name,
    tour_id: tour.id,
    title: `${String(pack.artist_name ?? "")} - ${String(tour.name || "Tour")} Rider`,
    type: pack.type || "combined",
    is_artist_default: false,
    is_tour_default: true,
    version: pack.version || "1.0",
    notes: pack.notes ?? "",
    foh_contact: pack.foh_contact ?? null,
    monitor_contact: pack.monitor_contact ?? null,
    tm_contact: pack.tm_contact ?? null,
    pdf_url: pack.pdf_url ?? null,
  });
  const sections = await Promise.all(
    COPIED.map((e) => readSection(e, pack.id)),
  );
  await Promise.all(
    COPIED.map((e, i) =>
      repo(e).bulkCreate(
        sections[i]!.map((r) => ({ ...recordCopy(r), rider_pack_id: made.id })),
      ),
    ),
  );
}

export function OverviewTab({
  pack,
  packs,
  canEdit,
  email,
}: {
  pack: Row;
  packs: Row[];
  canEdit: boolean;
  email?: string;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const [draft, setDraft] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);
  const [choice, setChoice] = useState("");
  const tours = useQuery({
    queryKey: ["riders", "tours", pack.artist_name],
    queryFn: async () =>
      (((await api.entities.Tour.list()) as Row[]) ?? []).filter(
        (t) =>
          norm(t.artist_name) === norm(pack.artist_name) &&
          t.status !== "deleted" &&
          !t.deleted_at,
      ),
  });
  const refresh = () => qc.invalidateQueries({ queryKey: ["riders", "packs"] });
  const save = async (field: string) => {
    const value = draft[field];
    if (value === undefined || value === String(pack[field] ?? "")) return;
    setSaving(true);
    try {
      await repo("RiderPack").update(pack.id, {
        [field]: value,
        updated_by: email ?? null,
      });
      await refresh();
    } finally {
      setSaving(false);
    }
  };
  const input = (field: string) => ({
    disabled: !canEdit,
    value: draft[field] ?? String(pack[field] ?? ""),
    onChange: (e: { target: { value: string } }) =>
      setDraft({ ...draft, [field]: e.target.value }),
    onBlur: () => void save(field),
  });
  const artistTours = tours.data ?? [];
  const linked = packs.filter(
    (p) => p.tour_id && artistTours.some((t) => t.id === p.tour_id),
  );
  const unlinked = artistTours.filter(
    (t) => !packs.some((p) => p.tour_id === t.id),
  );
  return (
    <div className="space-y-4">
      <Card className="space-y-3 p-4">
        <h2 className="text-lg font-semibold">Rider Overview</h2>
        {FIELDS.map(([field, label]) => (
          <div key={field}>
            <Label htmlFor={field}>{label}</Label>
            <Input id={field} placeholder="Name / Contact" {...input(field)} />
          </div>
        ))}
        <div>
          <Label htmlFor="rider-notes">Notes</Label>
          <Textarea
            id="rider-notes"
            placeholder="General rider notes and requirements..."
            {...input("notes")}
          />
        </div>
        {canEdit && (
          <p className="text-xs text-slate-400">{`Autosaves when you tab / click away${saving ? "  ·  saving…" : ""}`}</p>
        )}
      </Card>
      <Card className="space-y-3 p-4">
        <h2 className="text-lg font-semibold">Link to Tours</h2>
        <p className="text-sm text-slate-400">
          Link this rider to specific tours to make it available in the Advance
          module when sending forms to venues. A PDF version will be
          automatically generated from your rider data.
        </p>
        {artistTours.length === 0 ? (
          <p className="text-sm">
            No tours found for this artist. Create a tour first to link riders.
          </p>
        ) : (
          <>
            <h3 className="font-medium">Linked Tours</h3>
            <div className="flex flex-wrap gap-2">
              {linked.map((p) => {
                const tour = artistTours.find((t) => t.id === p.tour_id)!;
                return (
                  <Badge key={p.id} variant="secondary" className="gap-1">
                    {String(tour.name ?? "")}
                    {p.pdf_url ? <Check className="h-3 w-3" /> : null}
                    {canEdit && (
                      <button
                        type="button"
                        aria-label={`Unlink ${String(tour.name ?? "")}`}
                        onClick={async () => {
                          if (
                            await confirm(
                              `Unlink rider from "${String(tour.name ?? "")}"?`,
                            )
                          ) {
                            await repo("RiderPack").delete(p.id);
                            await refresh();
                          }
                        }}
                      >
                        <X className="h-3 w-3" />
                      </button>
                    )}
                  </Badge>
                );
              })}
            </div>
            {canEdit && unlinked.length > 0 && (
              <div className="flex gap-2">
                <select
                  aria-label="Add to Tour"
                  className="rounded border border-slate-700 bg-transparent p-1"
                  value={choice}
                  onChange={(e) => setChoice(e.target.value)}
                >
                  <option value="">Select a tour...</option>
                  {unlinked.map((t) => (
                    <option key={t.id} value={t.id}>
                      {String(t.name ?? "")}
                    </option>
                  ))}
                </select>
                <Button
                  size="sm"
                  disabled={!choice}
                  onClick={async () => {
                    await linkPackToTour(
                      pack,
                      unlinked.find((t) => t.id === choice)!,
                    );
                    setChoice("");
                    await refresh();
                  }}
                >
                  Link to Tour
                </Button>
              </div>
            )}
          </>
        )}
      </Card>
    </div>
  );
}
