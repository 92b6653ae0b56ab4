import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import {
  Button,
  Card,
  Label,
  RichTextDisplay,
  RichTextEditor,
  toast,
} from "../../kit";
import { messageOf } from "../../data/logger";
import { repo, type Row } from "../data";
import { useSection } from "../hooks/useRiderPage";
import { PrivateFileLink, uploadRiderFile } from "./privateFiles";

const FIELDS = [
  [
    "text_requirements",
    "General Requirements",
    "Describe general hospitality requirements...",
  ],
  [
    "accommodation",
    "Accommodation",
    "Hotel requirements — number/standard of rooms, breakfast, parking, check-in/out, transport to venue…",
  ],
  ["dietary_notes", "Dietary Notes", "Allergies, restrictions, preferences..."],
  [
    "buyout_policy",
    "Buyout Policy",
    "Buyout amount or policy if applicable...",
  ],
] as const;

export function HospitalityTab({
  pack,
  canEdit,
}: {
  pack: Row;
  canEdit: boolean;
  artistId?: string;
}) {
  const records = useSection("RiderHospitality", pack.id);
  const qc = useQueryClient();
  const stored = records.data?.[0] ?? null;
  const [draft, setDraft] = useState<Record<string, string>>({});
  const refresh = () =>
    qc.invalidateQueries({
      queryKey: ["riders", "section", "RiderHospitality"],
    });
  const value = (k: string) => draft[k] ?? String(stored?.[k] ?? "");
  const saveAll = async (extra: Record<string, unknown> = {}) => {
    const fields = {
      ...Object.fromEntries(FIELDS.map(([k]) => [k, value(k)])),
      catering_pdf_url: stored?.catering_pdf_url ?? null,
      ...extra,
    };
    if (stored) await repo("RiderHospitality").update(stored.id, fields);
    else
      await repo("RiderHospitality").create({
        ...fields,
        rider_pack_id: pack.id,
      });
    await refresh();
  };
  const leave = (k: string) => {
    if (draft[k] !== undefined && draft[k] !== String(stored?.[k] ?? ""))
      void saveAll();
  };
  return (
    <Card className="space-y-3 p-4">
      <h2 className="text-lg font-semibold">Hospitality & Catering</h2>
      {FIELDS.map(([k, label, placeholder]) => (
        <div key={k}>
          <Label>{label}</Label>
          {canEdit ? (
            <RichTextEditor
              advanced
              placeholder={placeholder}
              value={value(k)}
              onChange={(html) => setDraft((d) => ({ ...d, [k]: html }))}
              onBlur={() => leave(k)}
            />
          ) : (
            <RichTextDisplay content={value(k)} />
          )}
        </div>
      ))}
      <div>
        <Label>Catering Document</Label>
        {stored?.catering_pdf_url ? (
          <div className="flex items-center gap-2">
            <PrivateFileLink
              url={String(stored.catering_pdf_url)}
              label="View Catering Document"
            />
            {canEdit && (
              <Button
                size="icon"
                variant="ghost"
                aria-label="Remove catering document"
                onClick={() =>
                  saveAll({ catering_pdf_url: null }).catch((e: unknown) =>
                    toast({
                      variant: "destructive",
                      title: "Could not remove the catering document",
                      description: messageOf(e),
                    }),
                  )
                }
              >
                <X />
              </Button>
            )}
          </div>
        ) : canEdit ? (
          <label className="block cursor-pointer rounded border border-dashed border-slate-600 p-3 text-sm">
            Upload catering document
            <input
              type="file"
              accept=".pdf,.jpg,.jpeg,.png"
              className="hidden"
              onChange={async (e) => {
                const f = e.target.files?.[0];
                if (!f) return;
                try {
                  await saveAll({
                    catering_pdf_url: await uploadRiderFile(pack, f),
                  });
                } catch (err) {
                  window.alert(`Upload failed: ${(err as Error).message}`);
                }
              }}
            />
          </label>
        ) : (
          <p className="text-sm text-slate-400">No document uploaded</p>
        )}
      </div>
      {canEdit && (
        <p className="text-xs text-slate-400">
          Autosaves when you tab / click away
        </p>
      )}
    </Card>
  );
}
