/** The rules of advancing that need no backend: categories, statuses, addresses, questions. */
import { format } from "date-fns";
import { safeUrl } from "../kit";

export type Row = Record<string, unknown> & { id: string };

export const CATEGORIES = ["general", "production", "hospitality"] as const;
export type Category = (typeof CATEGORIES)[number];
export const isCategory = (c: unknown): c is Category =>
  typeof c === "string" && (CATEGORIES as readonly string[]).includes(c);

export const CATEGORY_INFO: Record<
  Category | "custom",
  { name: string; description: string; light: string; dark: string }
> = {
  general: {
    name: "General",
    description: "Contact info, quelvar times, door times, capacity",
    light: "#2563EB",
    dark: "#60A5FA",
  },
  production: {
    name: "Production",
    description: "PA, monitors, PM contact, stage plot, tech rider",
    light: "#EA580C",
    dark: "#FB923C",
  },
  hospitality: {
    name: "Hospitality",
    description: "Dressing rooms, catering, dietary notes",
    light: "#059669",
    dark: "#34D399",
  },
  custom: {
    name: "Custom thread",
    description: "Custom thread",
    light: "#7C3AED",
    dark: "#A78BFA",
  },
};

export const capitalise = (s: string) =>
  s ? s.charAt(0).toUpperCase() + s.slice(1) : s;

/** How long a form link stays valid. */
export const LINK_DAYS = 21;
export const TEST_LINK_HOURS = 504;

export type CategoryStatus =
  | "Allocated"
  | "Submitted"
  | "Sent"
  | "Queued"
  | "Contacts Added"
  | "Not Started";

/** The status of one category of one show: the first rule that holds. */
export function categoryStatus(
  showId: string,
  category: string,
  requests: Row[],
  responses: Row[],
  group: Row | null | undefined,
): CategoryStatus {
  const mine = (r: Row) => r.venue_id === showId && r.category === category;
  if (responses.some((r) => mine(r) && r.allocation_status === "allocated"))
    return "Allocated";
  const reqs = requests.filter(mine);
  if (reqs.some((r) => r.status === "submitted")) return "Submitted";
  // A link still waiting in the outbox has reached nobody yet; one the venue opened has.
  const out = reqs.filter((r) => r.status === "sent" || r.status === "opened");
  if (out.some((r) => r.status === "opened" || r.email_queued !== true))
    return "Sent";
  if (out.length > 0) return "Queued";
  if (String(group?.[`${category}_contacts`] ?? "").trim())
    return "Contacts Added";
  return "Not Started";
}

export const isSentOrBeyond = (s: CategoryStatus) =>
  s === "Sent" || s === "Submitted" || s === "Allocated";
/** Sent, or waiting in the outbox: sending it again would only make a second request. */
export const isHandedOver = (s: CategoryStatus) =>
  s === "Queued" || isSentOrBeyond(s);
export const isSubmittedOrBeyond = (s: CategoryStatus) =>
  s === "Submitted" || s === "Allocated";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const isEmail = (s: string) => EMAIL.test(s.toLowerCase());

/** A comma-separated address list: the valid addresses and the rejected parts. */
export function splitAddresses(
  text: string | null | undefined,
  separators: RegExp = /,/,
): { valid: string[]; invalid: string[] } {
  const parts = String(text ?? "")
    .split(separators)
    .map((p) => p.trim())
    .filter(Boolean);
  return {
    valid: parts.filter(isEmail),
    invalid: parts.filter((p) => !isEmail(p)),
  };
}

const PLACEHOLDER_NAMES = new Set(["tbc", "tba", "placeholder", "?"]);

/**
 * The shows to advance: named, first of each (date, name), sorted by date. A date named only
 * by its venue carries that name as `name`, so every caller shows the name it was listed by.
 */
export function advanceShows<T extends Row>(dates: T[]): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const d of dates) {
    const name = String(d.name || d.venue_name || "").trim();
    if (!name || PLACEHOLDER_NAMES.has(name.toLowerCase())) continue;
    const key = `${String(d.date ?? "")}|${name}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(d.name === name ? d : { ...d, name });
  }
  return out.sort((a, b) =>
    String(a.date ?? "").localeCompare(String(b.date ?? "")),
  );
}

/** The category of a custom thread named `name`. */
export function threadCategory(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 40)
    .replace(/_+$/g, "");
  return `custom_${slug || "thread"}`;
}

export const addDays = (from: Date, days: number) =>
  new Date(from.getTime() + days * 86_400_000);

// ─── Questions ────────────────────────────────────────────────────────────────────────────────

export type QuestionType =
  "text" | "textarea" | "email" | "phone" | "number" | "upload";
export interface Question {
  id: string;
  label: string;
  type: QuestionType | string;
  required: boolean;
}

export const QUESTION_TYPES: [QuestionType, string][] = [
  ["text", "Short Text"],
  ["textarea", "Long Text"],
  ["email", "Email"],
  ["phone", "Phone"],
  ["number", "Number"],
  ["upload", "File Upload"],
];

type Q = [string, QuestionType, boolean];
const questions = (list: Q[]): Question[] =>
  list.map(([label, type, required], i) => ({
    id: `q${i + 1}`,
    label,
    type,
    required,
  }));

export const SEED_QUESTIONS: Record<Category, Question[]> = {
  general: questions([
    ["Venue Contact Name", "text", true],
    ["Venue Contact Email", "email", true],
    ["Venue Contact Phone", "phone", true],
    ["Quelvar Time", "text", false],
    ["Sound Check Time", "text", false],
    ["Stage Time", "text", false],
  ]),
  production: questions([
    ["Production Manager Name", "text", true],
    ["Production Manager Email", "email", true],
    ["Stage Dimensions", "text", false],
    ["Power Available", "text", false],
    ["PA System Details", "textarea", false],
  ]),
  hospitality: questions([
    ["Hospitality Contact Name", "text", true],
    ["Hospitality Contact Email", "email", true],
    ["Dressing Room Details", "textarea", false],
    ["Catering Details", "textarea", false],
  ]),
};

export const FALLBACK_QUESTIONS: Record<Category, Question[]> = {
  general: questions([
    ["Venue Contact Name", "text", true],
    ["Venue Contact Email", "email", true],
    ["Venue Contact Phone", "phone", true],
    ["Venue Address", "textarea", true],
    ["Quelvar Time", "text", false],
    ["Sound Check Time", "text", false],
    ["Doors Open Time", "text", false],
    ["Stage Time", "text", false],
    ["Curfew", "text", false],
    ["Additional Notes", "textarea", false],
  ]),
  production: questions([
    ["Production Manager Name", "text", true],
    ["Production Manager Email", "email", true],
    ["Production Manager Phone", "phone", true],
    ["Stage Dimensions (W x D x H)", "text", false],
    ["Power Available", "text", false],
    ["PA System Details", "textarea", false],
    ["Lighting Rig Details", "textarea", false],
    ["Backline Available", "textarea", false],
    ["Crew Catering Provided?", "text", false],
    ["Production Notes", "textarea", false],
  ]),
  hospitality: questions([
    ["Hospitality Contact Name", "text", true],
    ["Hospitality Contact Email", "email", true],
    ["Hospitality Contact Phone", "phone", false],
    ["Dressing Room Details", "textarea", false],
    ["Catering Provided", "textarea", false],
    ["Guest List Allocation", "number", false],
    ["VIP/Press Area Available?", "text", false],
    ["Parking Available?", "text", false],
    ["Security Arrangements", "textarea", false],
    ["Hospitality Notes", "textarea", false],
  ]),
};

/** A JSON list, or [] when the text is missing or unreadable. */
export function parseList<T = unknown>(text: unknown): T[] {
  if (Array.isArray(text)) return text as T[];
  if (typeof text !== "string" || !text.trim()) return [];
  try {
    const v: unknown = JSON.parse(text);
    return Array.isArray(v) ? (v as T[]) : [];
  } catch {
    return [];
  }
}

/** The public form's questions: the template's, else the category's fallback (none for custom). */
export function formQuestions(
  questionsJson: unknown,
  category: string,
): Question[] {
  let parsed: Question[] | null = null;
  if (typeof questionsJson === "string" && questionsJson.trim()) {
    try {
      const v: unknown = JSON.parse(questionsJson);
      if (Array.isArray(v)) parsed = v as Question[];
    } catch {
      parsed = null;
    }
  }
  if (parsed && parsed.length > 0) return parsed;
  return isCategory(category) ? FALLBACK_QUESTIONS[category] : [];
}

/** The venue's reply address: the first contact e-mail answered. */
export function senderOfAnswers(
  answers: Record<string, unknown>,
): string | null {
  for (const label of [
    "Venue Contact Email",
    "Production Manager Email",
    "Hospitality Contact Email",
  ]) {
    const v = answers[label];
    if (typeof v === "string" && v.trim()) return v.trim();
  }
  return null;
}

// ─── Attachments ──────────────────────────────────────────────────────────────────────────────

export interface FormAttachment {
  filename: string;
  url: string;
  size?: number;
  source?: string;
}

/** A pasted link as an attachment: "https://" added when no scheme; null when unreadable. */
export function linkAttachment(text: string): FormAttachment | null {
  const raw = text.trim();
  if (!raw) return null;
  const withScheme = /^https?:\/\//i.test(raw) ? raw : `https://${raw}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return null;
  }
  if (!url.hostname.includes(".")) return null;
  let name = url.host + (url.pathname !== "/" ? url.pathname : "");
  if (name.length > 60) name = `${name.slice(0, 57)}…`;
  return { filename: name, url: url.href, source: "link" };
}

export function fileSize(bytes: number | undefined): string {
  const b = Number(bytes ?? 0);
  if (b >= 1024 * 1024) return `${(b / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(b / 1024))} KB`;
}

const IMAGE_EXTENSIONS = new Set([
  "jpg",
  "jpeg",
  "png",
  "gif",
  "webp",
  "svg",
  "bmp",
  "avif",
]);

/** How the attachment viewer shows a file: by its content type, else by its name's extension. */
export function previewKind(
  name: string,
  url: string,
  contentType?: string,
): "image" | "pdf" | "none" {
  const type = (contentType ?? "").toLowerCase();
  if (type.startsWith("image/")) return "image";
  if (type === "application/pdf") return "pdf";
  const ext = (source: string) =>
    /\.([a-z0-9]+)$/i.exec(source.split(/[?#]/)[0])?.[1]?.toLowerCase() ?? "";
  for (const e of [ext(name), ext(url)]) {
    if (IMAGE_EXTENSIONS.has(e)) return "image";
    if (e === "pdf") return "pdf";
  }
  return "none";
}

/** Only web addresses open from content a venue supplied (the kit's rule). */
export const safeHref = (url: unknown): string | undefined =>
  safeUrl(url) ?? undefined;

/** The card's upload limits. */
export const CARD_FILE_LIMIT = 10 * 1024 * 1024;
export const CARD_FILE_TYPES =
  ".pdf,.doc,.docx,.xls,.xlsx,.png,.jpg,.jpeg,.gif";

/** A rider file name: "<name>_Rider_<ms>.pdf" with every character but A-Z, a-z, 0-9 as "_". */
export const riderFileName = (name: string, ms: number) =>
  `${(name || "Rider").replace(/[^A-Za-z0-9]/g, "_")}_Rider_${ms}.pdf`;

/** The colours of an inbound message, from a hash of its sender's address. */
export function senderTint(
  address: string,
  light: boolean,
): { background: string; border: string; text: string } {
  let h = 0;
  for (const ch of address.toLowerCase())
    h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  const hue = h % 360;
  return light
    ? {
        background: `hsl(${hue} 78% 94%)`,
        border: `hsl(${hue} 55% 68%)`,
        text: `hsl(${hue} 45% 20%)`,
      }
    : {
        background: `hsl(${hue} 40% 22%)`,
        border: `hsl(${hue} 50% 45%)`,
        text: `hsl(${hue} 60% 90%)`,
      };
}

/** Bucket and object path of an address this backend's storage made, else null. */
export function storageObject(
  url: string,
): { bucket: string; path: string } | null {
  const m =
    /\/storage\/v1\/object\/(?:public|authenticated|sign)\/([^/?#]+)\/([^?#]+)/.exec(
      url,
    );
  return m ? { bucket: m[1], path: decodeURIComponent(m[2]) } : null;
}

/** What the mailbox sync's answer tells the user, when anything. */
export function syncNotice(answer: {
  reason?: unknown;
  error?: unknown;
  code?: unknown;
}): { title: string; description: string } | null {
  switch (answer.reason) {
    case "connection_query_error":
      return {
        title: "Email sync — server error looking up your connection",
        description: `${typeof answer.error === "string" && answer.error ? answer.error : "unknown"} (code: ${typeof answer.code === "string" && answer.code ? answer.code : "n/a"})`,
      };
    case "no_row":
      return {
        title: "Email sync — no connection row",
        description: "Try reconnecting from Profile settings.",
      };
    case "access_token_null_in_view":
      return {
        title: "Email sync — access token not readable",
        description: "Likely encryption/decryption mismatch. Try reconnecting.",
      };
    case "no_connection":
      return {
        title: "Email not connected",
        description: "Connect your email in Profile settings.",
      };
    default:
      return null;
  }
}

/** A failed sync call worth telling: network-kind failures stay silent. */
export const loudSyncFailure = (message: string) =>
  !/failed to send|failed to fetch|network/i.test(message);

/** The files the composer's clip button takes. */
export const REPLY_FILE_TYPES =
  ".pdf,.doc,.docx,.xls,.xlsx,.png,.jpg,.jpeg,.gif";

/** The conversation panel's width: dragged between these, kept across visits. */
export const PANEL_WIDTH = { min: 280, max: 1200, initial: 380 };
export const PANEL_WIDTH_KEY = "advance_thread_width";
export const clampPanelWidth = (w: number) =>
  Math.round(Math.min(PANEL_WIDTH.max, Math.max(PANEL_WIDTH.min, w)));

/** The kept width when it is a width the panel can have; otherwise the initial width. */
export function storedPanelWidth(raw: string | null | undefined): number {
  const w = raw == null || raw.trim() === "" ? NaN : Number(raw);
  return Number.isFinite(w) && w >= PANEL_WIDTH.min && w <= PANEL_WIDTH.max
    ? Math.round(w)
    : PANEL_WIDTH.initial;
}

/** The conversation panel's heading: a free thread's own name, else its category's. */
export function panelTitle(
  category: string,
  threadTitle: string | null | undefined,
  showLabel: string,
): string {
  const name = threadTitle?.trim()
    ? threadTitle.trim()
    : isCategory(category)
      ? `${CATEGORY_INFO[category].name} advance`
      : "Advance";
  return showLabel ? `${name} · ${showLabel}` : name;
}

/**
 * The mailbox the user sends from: the first connection with a saved token ("" when it names
 * no address); null when no mailbox is connected.
 */
export function connectedMailbox(answer: unknown): string | null {
  const list = (answer as { connections?: unknown } | null)?.connections;
  if (!Array.isArray(list)) return null;
  const c = (list as Array<Record<string, unknown> | null>).find(
    (x) => x?.token_saved === true,
  );
  if (!c) return null;
  return typeof c.connected_email === "string" ? c.connected_email : "";
}

const stampWith = (pattern: string) => (iso: unknown) => {
  const d = typeof iso === "string" && iso ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? format(d, pattern) : "N/A";
};
/** When a request was sent or answered, in the user's clock; "N/A" when never stamped. */
export const requestTime = stampWith("MMM d, yyyy HH:mm");
/** When a message of a conversation was sent: a thread runs within days, so no year. */
export const messageTime = stampWith("MMM d, HH:mm");

/**
 * The version a template's save writes: 1 for the first save (a new template, or the seed set
 * the page wrote and nobody has saved since: still version 1 with its creation time as its last
 * change), else the stored version + 1.
 */
export function nextTemplateVersion(stored: Row | null | undefined): number {
  const version = Number(stored?.version ?? 0) || 0;
  const asSeeded =
    version <= 1 && !!stored && stored.updated_at === stored.created_at;
  return !stored || asSeeded ? 1 : version + 1;
}
