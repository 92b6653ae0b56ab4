import {
  ChevronDown,
  ChevronRight,
  Loader2,
  Trash2,
  Upload,
} from "lucide-react";
import { useRef, useState } from "react";
import { Button } from "../../kit";
import { VenueFieldInput } from "./VenueFieldInput";
import {
  placeLine,
  safeHref,
  text,
  VENUE_ADMIN_SECTIONS,
  type VenueRow,
} from "../venueFields";

export type SpecDoc = {
  url?: string;
  filename?: string;
  uploaded_at?: string;
  uploaded_by?: string;
};
export const docsOf = (v: VenueRow): SpecDoc[] =>
  Array.isArray(v.spec_pdf_urls) ? (v.spec_pdf_urls as SpecDoc[]) : [];

const ACCEPT = "application/pdf,image/*,.doc,.docx,.xls,.xlsx,.txt,.csv";

/** One directory venue in the administrators' list: collapsed line, or the edit form. */
export function VenueAdminRow({
  v,
  expanded,
  patch,
  saving,
  onToggle,
  onChange,
  onSave,
  onCancel,
  onDelete,
  onUpload,
  onRemoveDoc,
}: {
  v: VenueRow;
  expanded: boolean;
  patch: Record<string, string>;
  saving: boolean;
  onToggle: () => void;
  onChange: (key: string, value: string) => void;
  onSave: () => void;
  onCancel: () => void;
  onDelete: () => void;
  onUpload: (file: File) => Promise<void>;
  onRemoveDoc: (doc: SpecDoc) => void;
}) {
  const [uploading, setUploading] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const docs = docsOf(v);
  const cap = text(v.capacity).trim()
    ? ` · cap ${Number(v.capacity).toLocaleString()}`
    : "";
  const pdfs = docs.length
    ? ` · ${docs.length} PDF${docs.length > 1 ? "s" : ""}`
    : "";
  return (
    <div className="rounded border" data-testid="admin-venue-row">
      <button
        type="button"
        className="flex w-full items-center gap-2 p-3 text-left"
        onClick={onToggle}
      >
        {expanded ? (
          <ChevronDown className="h-4 w-4" />
        ) : (
          <ChevronRight className="h-4 w-4" />
        )}
        <span className="font-medium">{text(v.name)}</span>
        <span className="text-sm text-muted-foreground">
          {placeLine(v)}
          {cap}
          {pdfs}
        </span>
      </button>
      {expanded && (
        <div className="space-y-4 border-t p-3">
          {VENUE_ADMIN_SECTIONS.map((section) => (
            <fieldset key={section.title}>
              <legend className="font-semibold">{section.title}</legend>
              <div className="grid gap-2 sm:grid-cols-2">
                {section.fields.map((field) => (
                  <VenueFieldInput
                    key={field.key}
                    field={field}
                    idPrefix={`venue-${text(v.id)}`}
                    value={
                      field.key in patch
                        ? patch[field.key]!
                        : text(v[field.key])
                    }
                    onChange={(value) => onChange(field.key, value)}
                  />
                ))}
              </div>
            </fieldset>
          ))}
          <div className="space-y-2 rounded bg-muted p-3">
            <div className="flex items-center gap-2">
              <span className="flex-1 font-semibold">
                Shared spec PDFs & docs {docs.length ? `(${docs.length})` : ""}
              </span>
              <input
                ref={chooser}
                type="file"
                accept={ACCEPT}
                className="hidden"
                data-testid="spec-upload"
                onChange={async (e) => {
                  const file = e.target.files?.[0];
                  e.target.value = "";
                  if (!file) return;
                  setUploading(true);
                  try {
                    await onUpload(file);
                  } finally {
                    setUploading(false);
                  }
                }}
              />
              <Button
                size="sm"
                variant="outline"
                disabled={uploading}
                onClick={() => chooser.current?.click()}
              >
                {uploading ? (
                  <Loader2 className="mr-1 h-4 w-4 animate-spin" />
                ) : (
                  <Upload className="mr-1 h-4 w-4" />
                )}{" "}
                Upload doc
              </Button>
            </div>
            {docs.length === 0 ? (
              <p className="text-sm text-muted-foreground">
                No shared docs yet — upload a PDF, image, or spreadsheet to
                attach.
              </p>
            ) : (
              docs.map((d, i) => (
                <div
                  key={`${d.url}-${i}`}
                  className="flex items-center gap-2 text-sm"
                >
                  <span className="flex-1">
                    {d.filename || "Untitled spec"}{" "}
                    <span className="text-muted-foreground">
                      Uploaded{" "}
                      {d.uploaded_at ? d.uploaded_at.slice(0, 10) : "?"} by{" "}
                      {d.uploaded_by ? d.uploaded_by.slice(0, 8) : "?"}
                    </span>
                  </span>
                  {safeHref(d.url) && (
                    <a
                      href={safeHref(d.url)!}
                      target="_blank"
                      rel="noopener noreferrer"
                    >
                      Open{" "}
                    </a>
                  )}
                  <Button
                    size="icon"
                    variant="ghost"
                    aria-label="Remove document"
                    onClick={() => onRemoveDoc(d)}
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                </div>
              ))
            )}
          </div>
          <div className="flex gap-2">
            <Button variant="destructive" onClick={onDelete}>
              Delete venue
            </Button>
            <span className="flex-1" />
            <Button variant="outline" onClick={onCancel}>
              Cancel
            </Button>
            <Button
              disabled={saving || Object.keys(patch).length === 0}
              onClick={onSave}
            >
              Save
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
