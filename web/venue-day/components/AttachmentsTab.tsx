import { useRef, useState } from "react";
import { Clock, ExternalLink, File, FileText, Image } from "lucide-react";
import {
  Button,
  openStoredFile,
  RefusedToOpen,
  showInFolder,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api, fileUploadQueue, sanitizeUploadName } from "../../sync";
import { isManager, visibleByEmail } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import { ContributeToDirectoryButton } from "../travel/ContributeToDirectory";
import { useDirectoryMatch, venueDocuments } from "../travel/directoryMatch";
import { VisibilitySelector } from "./VisibilitySelector";

const log = createLogger("Attachments");

function TypeIcon({ file }: { file: Row }) {
  const type = String(file.file_type ?? "");
  if (file._pendingUpload) return <Clock className="h-4 w-4" />;
  if (type.startsWith("image/")) return <Image className="h-4 w-4" />;
  if (type === "application/pdf") return <FileText className="h-4 w-4" />;
  return <File className="h-4 w-4" />;
}

function VenueDocuments({ date, viewerId }: { date: Row; viewerId: string }) {
  const docs = venueDocuments(useDirectoryMatch(date).data, viewerId);
  if (!docs.length) return null;
  const open = async (d: (typeof docs)[number]) => {
    try {
      await openStoredFile(d.url, d.name);
    } catch (e) {
      window.alert(
        `Could not open venue spec: ${(e as Error)?.message ?? String(e)}`,
      );
    }
  };
  return (
    <ul aria-label="Venue documents" className="space-y-1">
      {docs.map((d) => (
        <li
          key={d.key}
          data-testid="venue-document"
          className="flex items-center gap-2 text-sm"
        >
          <FileText className="h-4 w-4" />
          <button
            type="button"
            className="underline"
            onClick={() => void open(d)}
          >
            {d.name}
          </button>
          {d.byOther && (
            <span className="text-xs text-slate-500">
              Added by another contributor
            </span>
          )}
          {d.outside && (
            <ExternalLink
              className="h-3 w-3 text-slate-500"
              aria-label="Outside link"
            />
          )}
        </li>
      ))}
    </ul>
  );
}

export function AttachmentsTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, users, permission } = ctx;
  const manager = isManager(permission);
  const confirm = useConfirm();
  const refresh = useRefresh();
  const files = useDayList("QuelvarAttachment", tourId, venueId, {
    live: true,
  });
  const shown = (files.data ?? []).filter((f) => visibleByEmail(f, user.email));
  const input = useRef<HTMLInputElement>(null);
  const [uploading, setUploading] = useState(false);
  const [opening, setOpening] = useState<string | null>(null);
  const [choosing, setChoosing] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [refused, setRefused] = useState<{ name: string; path: string } | null>(
    null,
  );

  const upload = async (list: File[]) => {
    const online = navigator.onLine;
    const visibleTo = users
      .filter((u) => chosen.includes(u.id))
      .map((u) => String(u.email));
    setUploading(true);
    let failed = 0;
    for (const file of list) {
      const base = {
        tour_id: tourId,
        venue_id: venueId,
        file_name: sanitizeUploadName(file.name),
        file_type: file.type,
        uploaded_by: user.id,
        visible_to: visibleTo,
      };
      try {
        if (online) {
          const stored = (await api.integrations.Core.UploadFile({ file })) as {
            file_url?: string;
            url?: string;
          };
          await repo("QuelvarAttachment").create({
            ...base,
            file_url: stored.file_url ?? stored.url,
          });
        } else {
          const id = crypto.randomUUID();
          await fileUploadQueue.queue(
            file,
            "quelvar_attachments",
            id,
            "file_url",
          );
          await repo("QuelvarAttachment").create({
            ...base,
            id,
            file_url: URL.createObjectURL(file),
            _pendingUpload: true,
          });
          log.info("File queued for offline upload:", file.name);
        }
      } catch (e) {
        failed++;
        log.error("Upload failed:", e);
      }
    }
    setUploading(false);
    setChosen([]);
    setChoosing(false);
    if (failed)
      window.alert(
        `${failed} of ${list.length} ${list.length > 1 ? "files" : "file"} failed to ${online ? "upload" : "queue"}. Check the console.`,
      );
    await refresh("QuelvarAttachment");
  };

  const open = async (f: Row) => {
    setOpening(f.id);
    try {
      await openStoredFile(String(f.file_url ?? ""), String(f.file_name ?? ""));
    } catch (e) {
      if (e instanceof RefusedToOpen)
        setRefused({ name: String(f.file_name), path: e.path });
      else window.alert(`Could not open file: ${(e as Error)?.message ?? e}`);
    } finally {
      setOpening(null);
    }
  };

  const remove = async (ids: string[], title: string, message: string) => {
    if (
      !(await confirm({
        title,
        message,
        confirmText: "Delete",
        destructive: true,
      }))
    )
      return;
    for (const id of ids) await repo("QuelvarAttachment").delete(id);
    setSelected([]);
    await refresh("QuelvarAttachment");
  };

  return (
    <section aria-label="Attachments" className="space-y-2">
      {manager && (
        <div className="flex flex-wrap gap-2">
          <input
            ref={input}
            type="file"
            multiple
            hidden
            aria-label="Upload files"
            onChange={(e) => {
              const list = Array.from(e.target.files ?? []);
              e.target.value = "";
              if (list.length) void upload(list);
            }}
          />
          <Button
            size="sm"
            disabled={uploading}
            onClick={() => input.current?.click()}
          >
            {uploading ? "Uploading…" : "Upload"}
          </Button>
          <Button size="sm" variant="outline" onClick={() => setChoosing(true)}>
            Set Visibility
          </Button>
          {selected.length > 0 && (
            <Button
              size="sm"
              variant="destructive"
              onClick={() =>
                void remove(
                  selected,
                  "Delete Files",
                  `Delete ${selected.length} files?`,
                )
              }
            >
              Delete ({selected.length})
            </Button>
          )}
        </div>
      )}
      {choosing && (
        <div className="rounded border p-2">
          <VisibilitySelector
            mode={chosen.length ? "selected_users" : "everyone"}
            selected={chosen}
            users={users}
            onChange={(v) => setChosen(v.visible_user_ids)}
          />
          <Button
            size="sm"
            variant="outline"
            onClick={() => {
              setChoosing(false);
              setChosen([]);
            }}
          >
            Cancel
          </Button>
        </div>
      )}
      {refused && (
        <div
          role="alert"
          className="rounded border border-amber-500 p-2 text-sm"
        >
          <p>{refused.name} is a program or script and is not opened here.</p>
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              void showInFolder(refused.path)
                .catch((e) =>
                  toast({ variant: "destructive", title: String(e) }),
                )
                .finally(() => setRefused(null))
            }
          >
            Show in folder
          </Button>
        </div>
      )}
      <VenueDocuments date={ctx.date.raw} viewerId={ctx.user.id} />
      {shown.length === 0 && (
        <p className="text-sm text-slate-500">No files yet</p>
      )}
      {shown.map((f) => {
        const pending = !!f._pendingUpload;
        return (
          <div
            key={f.id}
            data-testid="attachment"
            className="flex items-center gap-2 text-sm"
          >
            {manager && (
              <input
                type="checkbox"
                aria-label={`Select ${String(f.file_name)}`}
                checked={selected.includes(f.id)}
                onChange={(e) =>
                  setSelected((s) =>
                    e.target.checked
                      ? [...s, f.id]
                      : s.filter((x) => x !== f.id),
                  )
                }
              />
            )}
            <TypeIcon file={f} />
            <button
              type="button"
              disabled={pending}
              className="underline"
              onClick={() => void open(f)}
            >
              {opening === f.id ? "Opening..." : String(f.file_name ?? "")}
              {pending && " (pending upload)"}
            </button>
            {manager && (
              <ContributeToDirectoryButton file={f} date={ctx.date.raw} />
            )}
            {manager && (
              <Button
                size="sm"
                variant="ghost"
                onClick={() =>
                  remove([f.id], "Delete File", "Delete this file?")
                }
              >
                Delete
              </Button>
            )}
          </div>
        );
      })}
    </section>
  );
}
