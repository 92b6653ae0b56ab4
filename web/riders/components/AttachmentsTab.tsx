import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { Button, Card } from "../../kit";
import { deleteRecord, repo, type Row } from "../data";
import { useSection } from "../hooks/useRiderPage";
import { ATTACHMENT_CATEGORIES, attachmentCategoryLabel } from "../sections";
import { PrivateFileLink, uploadRiderFile } from "./privateFiles";
import { tooLargeMessage } from "../fileLimits";

const WORD_TYPES = [
  "application/pdf",
  "application/msword",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
];

/** Whether a file may be a complete rider: PDF or Word by type or by extension. */
export function isRiderDocument(file: { name: string; type: string }): boolean {
  return WORD_TYPES.includes(file.type) || /\.(pdf|docx?)$/i.test(file.name);
}

export function AttachmentsTab({
  pack,
  canEdit,
  email,
}: {
  pack: Row;
  canEdit: boolean;
  artistId?: string;
  email?: string;
}) {
  const files = useSection("RiderAttachment", pack.id);
  const qc = useQueryClient();
  const [category, setCategory] = useState("rider_pdf");
  const [busy, setBusy] = useState(false);
  const list = files.data ?? [];
  const refresh = () => qc.invalidateQueries({ queryKey: ["riders"] });

  const upload = async (chosen: FileList | File[]) => {
    setBusy(true);
    try {
      for (const file of Array.from(chosen)) {
        if (category === "rider_pdf" && !isRiderDocument(file)) {
          window.alert(
            `Invalid file type for ${file.name}. Please upload PDF or Word documents.`,
          );
          continue;
        }
        const tooLarge = tooLargeMessage(file);
        if (tooLarge) throw new Error(tooLarge);
        const url = await uploadRiderFile(pack, file);
        if (category === "rider_pdf")
          await repo("RiderPack").update(pack.id, { pdf_url: url });
        await repo("RiderAttachment").create({
          rider_pack_id: pack.id,
          file_url: url,
          file_name: file.name,
          file_type: file.type,
          uploaded_by: email ?? null,
          category,
        });
      }
    } catch (e) {
      window.alert(`Upload failed: ${(e as Error).message}`);
    } finally {
      setBusy(false);
      await refresh();
    }
  };

  const known = ATTACHMENT_CATEGORIES.map(([k]) => k as string);
  const order = [
    ...known,
    ...new Set(
      list.map((f) => String(f.category)).filter((c) => !known.includes(c)),
    ),
  ];
  return (
    <Card className="space-y-3 p-4">
      <h2 className="text-lg font-semibold">Attachments & Upload</h2>
      {canEdit && (
        <div
          className="space-y-2 rounded border border-dashed border-slate-600 p-4 text-center"
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void upload(e.dataTransfer.files);
          }}
        >
          <select
            aria-label="Category"
            className="rounded border border-slate-700 bg-transparent p-1"
            value={category}
            onChange={(e) => setCategory(e.target.value)}
          >
            {ATTACHMENT_CATEGORIES.map(([k, l]) => (
              <option key={k} value={k}>
                {l}
              </option>
            ))}
          </select>
          <p>Drag & drop files here</p>
          <p className="text-xs text-slate-400">
            {category === "rider_pdf"
              ? "PDF or Word documents only"
              : "Supported: PDF, DOC, DOCX, PNG, JPG (max 50MB)"}
          </p>
          <label className="inline-block cursor-pointer rounded bg-pink-600 px-3 py-1 text-sm text-white">
            {busy ? "Uploading…" : "Choose Files"}
            <input
              type="file"
              multiple
              className="hidden"
              accept={category === "rider_pdf" ? ".pdf,.doc,.docx" : undefined}
              onChange={(e) => e.target.files && void upload(e.target.files)}
            />
          </label>
        </div>
      )}
      {list.length === 0 && !canEdit && (
        <p className="text-slate-400">No attachments yet</p>
      )}
      {order.map((cat) => {
        const inCat = list.filter((f) => String(f.category) === cat);
        if (!inCat.length) return null;
        return (
          <div key={cat}>
            <h3 className="font-semibold">{attachmentCategoryLabel(cat)}</h3>
            {inCat.map((f) => (
              <div
                key={f.id}
                className="flex items-center gap-2 text-sm"
                data-testid="attachment"
              >
                <span className="flex-1">
                  {String(f.file_name ?? "")}
                  <span className="block text-xs text-slate-400">{`Uploaded by ${String(f.uploaded_by ?? "")}`}</span>
                </span>
                <PrivateFileLink url={String(f.file_url)} label="Download" />
                {canEdit && (
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Delete attachment"
                    onClick={() =>
                      deleteRecord("RiderAttachment", f.id, refresh)
                    }
                  >
                    <Trash2 />
                  </Button>
                )}
              </div>
            ))}
          </div>
        );
      })}
    </Card>
  );
}
