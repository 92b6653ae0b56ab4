// The two bodies of an advance category card: the venue's answer once submitted, and the
// recipients and attachments while it is still being prepared.
import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { Loader2, Paperclip, X } from "lucide-react";
import { Button, Checkbox, cn, toast, useConfirm } from "../../kit";
import { api } from "../../sync";
import { createLogger, messageOf } from "../../data/logger";
import { useQueryClient } from "@tanstack/react-query";
import { copyResponse, refreshCopiedDay } from "../copy";
import { saveContacts, type AdvanceData } from "../data";
import {
  CARD_FILE_LIMIT,
  CARD_FILE_TYPES,
  type CategoryStatus,
  type Row,
} from "../model";
import type { CardFile } from "../send";
import { StoredFileLink } from "./StoredFileLink";

const logger = createLogger("advance");
const SAVE_DELAY_MS = 800;

export interface CategoryCardProps {
  tourId: string;
  show: Row;
  category: string;
  info: { name: string; description: string; light: string; dark: string };
  light: boolean;
  status: CategoryStatus;
  data: AdvanceData;
  canEdit: boolean;
  hasRiderPacks: boolean;
  riderTicked: boolean;
  onRiderTicked: (v: boolean) => void;
  files: CardFile[];
  onFiles: (f: CardFile[]) => void;
  sending: boolean;
  onSend: () => void;
  onContactsSaved: () => void;
  onConversation: (prefill?: string) => void;
  onCopied: (dayId: string) => void;
  copiedDay: string | null;
}

const stamp = (iso: unknown) =>
  typeof iso === "string" && iso
    ? new Date(iso).toLocaleString("en-GB", {
        day: "numeric",
        month: "short",
        year: "numeric",
        hour: "2-digit",
        minute: "2-digit",
      })
    : "";

/** One answer as the card shows it: text, or the venue's files as links. */
function Answer({ value }: { value: unknown }) {
  if (Array.isArray(value)) {
    if (value.length === 0) return <span>— (no files uploaded)</span>;
    return (
      <ul>
        {value.map((f: { filename?: string; url?: string }, i) => (
          <li key={i}>
            <StoredFileLink url={f?.url}>
              {f?.filename ?? "File"}
            </StoredFileLink>
          </li>
        ))}
      </ul>
    );
  }
  const text = value === null || value === undefined ? "" : String(value);
  return (
    <span className="whitespace-pre-wrap">{text.trim() ? text : "—"}</span>
  );
}

/** A recipients field that saves 800 ms after the last keystroke and when it loses focus. */
export function ContactField({
  label,
  placeholder,
  value,
  onSave,
}: {
  label: string;
  placeholder: string;
  value: string;
  onSave: (v: string) => Promise<void>;
}) {
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const dirty = useRef(false);
  const saving = useRef(0);
  useEffect(() => {
    // While typing, or while a save is on its way, the stored value is older than the field:
    // taking it then would wipe what was typed after it.
    if (!dirty.current && saving.current === 0) setText(value);
  }, [value]);
  const flush = (v: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (!dirty.current) return;
    dirty.current = false;
    saving.current += 1;
    void onSave(v)
      .catch((e) => {
        logger.error("[Advance] saving recipients failed:", e);
        // What was typed stays in the field, unsaved: leaving the field again saves it.
        dirty.current = true;
        toast({
          title: "Could not save the recipients",
          description: messageOf(e),
          variant: "destructive",
        });
      })
      .finally(() => {
        saving.current -= 1;
      });
  };
  return (
    <input
      aria-label={label}
      className="w-full rounded border bg-transparent px-2 py-1"
      placeholder={placeholder}
      value={text}
      onChange={(e) => {
        const v = e.target.value;
        setText(v);
        dirty.current = true;
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => flush(v), SAVE_DELAY_MS);
      }}
      onBlur={() => flush(text)}
    />
  );
}

/** The line under a card handed over but not answered: sent, or still in the outbox. */
export function AwaitingReply({
  queued,
  count,
  className,
}: {
  queued: boolean;
  count: number;
  className?: string;
}) {
  return (
    <div className={cn("text-sm", className)} data-testid="awaiting-reply">
      {queued
        ? "Queued · waiting in the outbox until a mail server is set up"
        : "Sent · awaiting reply"}
      {count > 1 ? ` (${count} ${queued ? "queued" : "sent"})` : ""}
    </div>
  );
}

/** The latest submitted answer, the promoter's messages and the copy to the day sheet. */
export function CardResponse({
  card,
  requestCount,
}: {
  card: CategoryCardProps;
  requestCount: number;
}) {
  const { show, category, data, canEdit } = card;
  const confirm = useConfirm();
  const qc = useQueryClient();
  const responses = data.responses.filter(
    (r) => r.venue_id === show.id && r.category === category,
  );
  const latest = responses[responses.length - 1];
  let answers: [string, unknown][] = [];
  try {
    answers = Object.entries(
      JSON.parse(String(latest?.response_data ?? "{}")) as object,
    );
  } catch {
    answers = [];
  }
  const venueMessages = latest
    ? data.messages.filter(
        (m) => m.advance_request_id === latest.advance_request_id,
      )
    : [];

  const copyToDay = async (
    responseId: string,
    overwrite = false,
    day: string | null = null,
  ) => {
    try {
      const answer = await copyResponse(responseId, overwrite, day);
      if ("needs_manual_selection" in answer) {
        window.alert(
          'Multiple Quelvar days match this show — open the Conversation panel and use "Copy to Day Sheet" there to pick a specific day.',
        );
        return;
      }
      if ("needs_confirmation" in answer) {
        const ok = await confirm({
          title: "Replace existing Quelvar values?",
          message: `The Quelvar day sheet already has values for: ${Object.keys(answer.existing_values).join(", ")}.\n\nOverwrite with the response answers?`,
          confirmText: "Overwrite",
          cancelText: "Cancel",
          destructive: false,
        });
        if (ok) await copyToDay(responseId, true, answer.quelvar_day_id);
        return;
      }
      window.alert(
        `✅ Copied to Quelvar day sheet (${answer.updated_fields} fields updated)`,
      );
      await refreshCopiedDay(qc, card.tourId, answer.venue_id);
      card.onCopied(answer.venue_id);
    } catch (e) {
      window.alert(`Failed to copy: ${messageOf(e) || "unknown error"}`);
    }
  };

  return (
    <div className="mt-3 space-y-2" data-testid="advance-response">
      <div className="font-semibold">
        Response
        {requestCount > 1 ? ` · latest of ${requestCount}` : ""}
      </div>
      <div className="text-xs text-slate-500">
        Submitted {stamp(latest?.submitted_at)}
      </div>
      {answers.length === 0 ? (
        <p>Response submitted with no fields filled.</p>
      ) : (
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
          {answers.map(([q, a]) => (
            <div key={q} className="contents">
              <dt className="font-medium">{q}</dt>
              <dd>
                <Answer value={a} />
              </dd>
            </div>
          ))}
        </dl>
      )}
      {canEdit && latest && (
        <div className="flex gap-2">
          <Button size="sm" onClick={() => copyToDay(latest.id)}>
            Copy to Day Sheet
          </Button>
          {card.copiedDay && (
            <Link
              className="underline"
              to={`/quelvar-tour?id=${encodeURIComponent(card.tourId)}&venueId=${encodeURIComponent(card.copiedDay)}&date=${encodeURIComponent(String(show.date ?? ""))}`}
            >
              View updated day
            </Link>
          )}
        </div>
      )}
      {venueMessages.length > 0 && (
        <div className="space-y-2">
          <div className="font-semibold">Message from promoter</div>
          {venueMessages.map((m) => (
            <div key={m.id} className="rounded border p-2 text-sm">
              <div className="text-xs text-slate-500">
                {String(m.sender_email ?? "Venue")}
              </div>
              <div className="whitespace-pre-wrap">
                {String(m.message ?? "")}
              </div>
              {(Array.isArray(m.attachments) ? m.attachments : []).map(
                (f: { filename?: string; url?: string }, i: number) => (
                  <StoredFileLink
                    key={i}
                    className="block underline"
                    url={f.url}
                  >
                    {f.filename ?? "Attachment"}
                  </StoredFileLink>
                ),
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/** Who the advance goes to (saved as typed) and what is attached to it. */
export function CardRecipients({
  card,
  group,
  cc,
  ccShown,
  onCcShown,
  sent,
  queued,
  requestCount,
}: {
  card: CategoryCardProps;
  group: AdvanceData["groups"][number] | undefined;
  cc: string;
  /** Held by the card, so the CC field stays open across a collapse. */
  ccShown: boolean;
  onCcShown: (shown: boolean) => void;
  sent: boolean;
  queued: boolean;
  requestCount: number;
}) {
  const { show, category } = card;
  const [uploading, setUploading] = useState<string | null>(null);
  const save = (field: string) => async (v: string) => {
    await saveContacts(card.tourId, show.id, { [field]: v });
    card.onContactsSaved();
  };

  const attach = async (chosen: File[]) => {
    const added = [...card.files];
    for (const file of chosen) {
      if (file.size > CARD_FILE_LIMIT) {
        window.alert(`File "${file.name}" exceeds 10MB limit`);
        continue;
      }
      setUploading(file.name);
      try {
        const r = await api.integrations.Core.UploadFile({ file });
        added.push({ filename: file.name, url: r.file_url });
      } catch (e) {
        logger.error("[Advance] attachment upload failed:", e);
        window.alert("Failed to upload file");
      }
    }
    setUploading(null);
    card.onFiles(added);
  };

  return (
    <div className="mt-3 space-y-2">
      {sent && <AwaitingReply queued={queued} count={requestCount} />}
      <div className="text-sm font-semibold">Recipients</div>
      <ContactField
        label={`${card.info.name} recipients`}
        placeholder="Enter email addresses, separated by commas"
        value={String(group?.[`${category}_contacts`] ?? "")}
        onSave={save(`${category}_contacts`)}
      />
      {ccShown ? (
        <div className="flex items-center gap-2">
          <ContactField
            label={`${card.info.name} CC recipients`}
            placeholder="CC recipients, separated by commas"
            value={cc}
            onSave={save(`${category}_cc_contacts`)}
          />
          <button
            type="button"
            className="text-xs"
            onClick={() => onCcShown(false)}
          >
            hide
          </button>
        </div>
      ) : (
        <button
          type="button"
          className="text-xs underline"
          onClick={() => onCcShown(true)}
        >
          Add CC recipients
        </button>
      )}
      <div className="text-sm font-semibold">Attachments</div>
      {card.hasRiderPacks && (
        <label className="flex items-center gap-2 text-sm">
          <Checkbox
            checked={card.riderTicked}
            onCheckedChange={(v) => card.onRiderTicked(v === true)}
          />
          Tour rider
        </label>
      )}
      <label className="inline-flex cursor-pointer items-center gap-1 text-sm">
        <Paperclip className="h-4 w-4" />
        {uploading ? (
          <>
            <Loader2 className="h-4 w-4 animate-spin" /> {uploading}
          </>
        ) : (
          "Attach files"
        )}
        <input
          type="file"
          hidden
          multiple
          accept={CARD_FILE_TYPES}
          aria-label={`${card.info.name} attach files`}
          onChange={(e) => {
            const chosen = Array.from(e.target.files ?? []);
            e.target.value = "";
            void attach(chosen);
          }}
        />
      </label>
      <ul>
        {card.files.map((f, i) => (
          <li key={`${f.url}-${i}`} className="flex items-center gap-1 text-sm">
            {f.filename}
            <button
              type="button"
              aria-label={`Remove ${f.filename}`}
              onClick={() => card.onFiles(card.files.filter((_, j) => j !== i))}
            >
              <X className="h-3 w-3" />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
