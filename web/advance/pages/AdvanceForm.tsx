import { useEffect, useRef, useState } from "react";
import { CheckCircle2, Link2, Loader2, Paperclip, X } from "lucide-react";
import { useSearchParams } from "react-router";
import { api } from "../../sync";
import { createLogger, messageOf } from "../../data/logger";
import {
  capitalise,
  fileSize,
  formQuestions,
  linkAttachment,
  safeHref,
  senderOfAnswers,
  type FormAttachment,
  type Question,
} from "../model";
import { functionErrorText } from "../data";

const logger = createLogger("advance-form");

interface Opened {
  answered: boolean;
  request: {
    id: string;
    venue_name: string | null;
    show_date: string | null;
    category: string;
  };
  template: {
    id: string;
    title: string | null;
    description: string | null;
    questions_json: string | null;
  } | null;
}

type State =
  | { step: "loading" }
  | { step: "error"; reason: string }
  | { step: "thanks" }
  | { step: "form"; opened: Opened; questions: Question[] };

function reasonOf(message: string): string {
  if (message.includes("expired:"))
    return "This form link has expired. Please contact tour management.";
  if (message.includes("invalid_token:")) return "Invalid or expired link";
  return "Failed to load form. Please try again or contact tour management.";
}

function longDate(d: string | null): string {
  if (!d) return "";
  const date = new Date(/^\d{4}-\d{2}-\d{2}$/.test(d) ? `${d}T00:00:00` : d);
  return Number.isNaN(date.getTime())
    ? d
    : date.toLocaleDateString("en-GB", {
        weekday: "long",
        day: "numeric",
        month: "long",
        year: "numeric",
      });
}

/** The form a venue answers from the e-mailed link, signed out; the token is its only key. */
export default function AdvanceForm() {
  const [params] = useSearchParams();
  const token = params.get("token");
  const templateId = params.get("template_id");
  const [state, setState] = useState<State>({ step: "loading" });

  useEffect(() => {
    if (!token) {
      setState({ step: "error", reason: "Invalid link - no token provided" });
      return;
    }
    let live = true;
    void api.remote
      .rpc<Opened>("advance_form_open", {
        p_token: token,
        p_template_id: templateId,
      })
      .then(({ data, error }) => {
        if (!live) return;
        if (error || !data) {
          setState({ step: "error", reason: reasonOf(error?.message ?? "") });
          return;
        }
        if (data.answered) {
          setState({ step: "thanks" });
          return;
        }
        setState({
          step: "form",
          opened: data,
          questions: formQuestions(
            data.template?.questions_json,
            data.request.category,
          ),
        });
      })
      .catch((e) => {
        logger.error("[AdvanceForm] load failed:", e);
        if (live) setState({ step: "error", reason: reasonOf(messageOf(e)) });
      });
    return () => {
      live = false;
    };
  }, [token, templateId]);

  return (
    <div className="min-h-screen bg-slate-50 px-4 py-8 text-slate-900">
      <div className="mx-auto max-w-2xl space-y-6">
        <img src="/logo.png" alt="The Quelvar Suite" className="h-12" />
        {state.step === "loading" && (
          <Loader2 aria-label="Loading" className="h-8 w-8 animate-spin" />
        )}
        {state.step === "error" && (
          <div className="rounded-lg border bg-white p-6" role="alert">
            <h1 className="text-xl font-bold">Invalid or Expired Link</h1>
            <p className="mt-2">
              {state.reason || "This form link is no longer valid."}
            </p>
            <p className="mt-2 text-sm text-slate-500">
              Please contact tour management if you believe this is an error.
            </p>
          </div>
        )}
        {state.step === "thanks" && <Thanks />}
        {state.step === "form" && token && (
          <FormBody
            token={token}
            opened={state.opened}
            questions={state.questions}
            onDone={() => setState({ step: "thanks" })}
          />
        )}
      </div>
    </div>
  );
}

function Thanks() {
  return (
    <div className="rounded-lg border bg-white p-6 text-center">
      <CheckCircle2 className="mx-auto h-10 w-10 text-green-600" />
      <h1 className="mt-2 text-2xl font-bold">Thank You!</h1>
      <p>Your advance form has been submitted successfully.</p>
    </div>
  );
}

function FormBody({
  token,
  opened,
  questions,
  onDone,
}: {
  token: string;
  opened: Opened;
  questions: Question[];
  onDone: () => void;
}) {
  const [answers, setAnswers] = useState<Record<string, unknown>>({});
  const [message, setMessage] = useState("");
  const [files, setFiles] = useState<FormAttachment[]>([]);
  const [submitting, setSubmitting] = useState(false);
  const { request, template } = opened;
  const heading =
    template?.title ||
    (request.category
      ? `${capitalise(request.category)} Form`
      : "Advance Form");
  const set = (label: string, value: unknown) =>
    setAnswers((a) => ({ ...a, [label]: value }));

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    setSubmitting(true);
    try {
      if (message.trim() || files.length > 0) {
        const { error } = await api.functions.invoke("submit-advance-message", {
          token,
          message: message.trim(),
          sender_email: senderOfAnswers(answers),
          attachments: files,
          skip_push: true,
        });
        if (error) {
          const text = await functionErrorText(error);
          throw new Error(
            files.length > 0
              ? `Failed to save attachments: ${text}`
              : `Failed to save message: ${text}`,
          );
        }
      }
      const saved = await api.remote.rpc("advance_form_submit", {
        p_token: token,
        p_response_data: answers,
      });
      if (saved.error) {
        logger.error("[AdvanceForm] response refused:", saved.error.message);
        throw new Error("Failed to save response");
      }
      const notified = await api.functions.invoke("notify-advance-response", {
        token,
      });
      if (notified.error)
        logger.warn("[AdvanceForm] notification failed:", notified.error);
      onDone();
    } catch (err) {
      const m = messageOf(err);
      window.alert(
        m
          ? `Failed to submit form: ${m}`
          : "Please try again or contact tour management.",
      );
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <form
      onSubmit={submit}
      className="space-y-5 rounded-lg border bg-white p-6"
    >
      <div>
        <h1 className="text-2xl font-bold">{heading}</h1>
        <p className="text-slate-600">
          {request.venue_name} • {longDate(request.show_date)}
        </p>
        {template?.description && (
          <p className="mt-2 whitespace-pre-wrap">{template.description}</p>
        )}
      </div>
      {questions.map((q) => {
        const id = `q-${q.id}-${q.label}`;
        const label = `${q.label}${q.required ? " *" : ""}`;
        const value =
          typeof answers[q.label] === "string" ? String(answers[q.label]) : "";
        if (q.type === "upload")
          return (
            <div key={id} className="space-y-1">
              <div className="font-medium">{label}</div>
              <AttachmentWidget
                token={token}
                list={(answers[q.label] as FormAttachment[]) ?? []}
                onChange={(l) => set(q.label, l)}
                disabled={submitting}
              />
            </div>
          );
        const common = {
          id,
          value,
          required: q.required,
          disabled: submitting,
          className: "w-full rounded border px-3 py-2",
          onChange: (
            ev: React.ChangeEvent<HTMLInputElement | HTMLTextAreaElement>,
          ) => set(q.label, ev.target.value),
        };
        const typeOf: Record<string, string> = {
          email: "email",
          phone: "tel",
          number: "number",
        };
        return (
          <div key={id} className="space-y-1">
            <label htmlFor={id} className="font-medium">
              {label}
            </label>
            {q.type === "textarea" ? (
              <textarea rows={3} {...common} />
            ) : (
              <input type={typeOf[q.type] ?? "text"} {...common} />
            )}
          </div>
        );
      })}
      <div className="space-y-2 border-t pt-4">
        <label htmlFor="advance-message" className="font-semibold">
          Message to Tour Manager
        </label>
        <p className="text-sm text-slate-500">
          Have any questions or additional information to share? Leave a message
          here.
        </p>
        <textarea
          id="advance-message"
          rows={4}
          className="w-full rounded border px-3 py-2"
          placeholder="Optional - type your message here..."
          value={message}
          disabled={submitting}
          onChange={(e) => setMessage(e.target.value)}
        />
        <div className="font-medium">Attachments (optional)</div>
        <p className="text-sm text-slate-500">
          Drag-and-drop files (PDFs, images, docs), or paste a Google Drive /
          Dropbox link.
        </p>
        <AttachmentWidget
          token={token}
          list={files}
          onChange={setFiles}
          disabled={submitting}
        />
      </div>
      <button
        type="submit"
        disabled={submitting}
        className="w-full rounded bg-slate-900 px-4 py-2 font-semibold text-white disabled:opacity-60"
      >
        {submitting ? "Submitting..." : "Submit Form"}
      </button>
      <p className="text-center text-xs text-slate-500">
        By submitting this form, you agree to provide the requested information
        to the tour management team.
      </p>
    </form>
  );
}

/** Uploads (checked and stored by the server) and pasted links. */
function AttachmentWidget({
  token,
  list,
  onChange,
  disabled,
}: {
  token: string;
  list: FormAttachment[];
  onChange: (l: FormAttachment[]) => void;
  disabled: boolean;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [link, setLink] = useState("");
  const input = useRef<HTMLInputElement>(null);

  const upload = async (chosen: File[]) => {
    setError(null);
    setBusy(true);
    let current = list;
    try {
      for (const file of chosen) {
        const form = new FormData();
        form.append("file", file);
        form.append("token", token);
        const { data, error: failed } = await api.functions.invoke(
          "upload-advance-attachment",
          form as unknown as Record<string, unknown>,
        );
        if (failed) throw new Error(await functionErrorText(failed));
        const answer = (data ?? {}) as Record<string, unknown>;
        if (typeof answer.error === "string") throw new Error(answer.error);
        if (typeof answer.url !== "string")
          throw new Error("Upload returned no URL");
        current = [
          ...current,
          {
            filename: String(answer.filename ?? file.name),
            url: answer.url,
            size: Number(answer.size ?? file.size),
          },
        ];
        onChange(current);
      }
    } catch (e) {
      setError(messageOf(e) || "Upload failed");
    } finally {
      setBusy(false);
    }
  };

  const addLink = () => {
    const entry = linkAttachment(link);
    if (!entry) {
      setError("Please enter a valid URL");
      return;
    }
    setError(null);
    onChange([...list, entry]);
    setLink("");
  };

  return (
    <div className="space-y-2">
      <div
        role="button"
        tabIndex={0}
        className="cursor-pointer rounded border-2 border-dashed p-4 text-center"
        onClick={() => !disabled && input.current?.click()}
        onKeyDown={(e) => e.key === "Enter" && input.current?.click()}
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          if (!disabled) void upload(Array.from(e.dataTransfer.files));
        }}
      >
        {busy ? (
          <Loader2
            aria-label="Uploading"
            className="mx-auto h-5 w-5 animate-spin"
          />
        ) : (
          <>
            <div className="font-medium">Click to upload</div>
            <div className="text-sm text-slate-500">or drag and drop</div>
            <div className="text-xs text-slate-400">Max 25 MB per file</div>
          </>
        )}
        <input
          ref={input}
          type="file"
          multiple
          hidden
          data-testid="advance-upload"
          onChange={(e) => {
            const chosen = Array.from(e.target.files ?? []);
            e.target.value = "";
            void upload(chosen);
          }}
        />
      </div>
      <div className="flex gap-2">
        <input
          className="flex-1 rounded border px-3 py-1"
          placeholder="…or paste a Google Drive / Dropbox link"
          value={link}
          disabled={disabled}
          onChange={(e) => setLink(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              addLink();
            }
          }}
        />
        <button
          type="button"
          className="rounded border px-3"
          disabled={disabled}
          onClick={addLink}
        >
          Add link
        </button>
      </div>
      {error && <p className="text-sm text-red-600">{error}</p>}
      <ul className="space-y-1">
        {list.map((f, i) => (
          <li key={`${f.url}-${i}`} className="flex items-center gap-2 text-sm">
            {f.source === "link" ? (
              <Link2 className="h-4 w-4" />
            ) : (
              <Paperclip className="h-4 w-4" />
            )}
            {/* An upload is the tour's to open; only a pasted link opens here. */}
            {f.source === "link" ? (
              <a
                href={safeHref(f.url)}
                target="_blank"
                rel="noreferrer noopener"
              >
                {f.filename}
              </a>
            ) : (
              <span>{f.filename}</span>
            )}
            {f.source !== "link" && (
              <span className="text-slate-500">{fileSize(f.size)}</span>
            )}
            <button
              type="button"
              aria-label={`Remove ${f.filename}`}
              onClick={() => onChange(list.filter((_, j) => j !== i))}
            >
              <X className="h-4 w-4" />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
