/**
 * The venue directory's fields and the pure rules over them: the public submit form, the
 * administrators' edit form, how a venue's place and capacity read, which addresses may become
 * links, search, and what a proposal changes.
 */
import { safeUrl, websiteUrl } from "../kit";

export type VenueRow = Record<string, unknown>;

export type FieldInput = "text" | "email" | "textarea" | "number";
export interface FormField {
  label: string;
  key: string;
  input?: FieldInput;
  placeholder?: string;
  required?: boolean;
}
export interface FormSection {
  title: string;
  note?: string;
  fields: FormField[];
}

const f = (
  label: string,
  key: string,
  input: FieldInput = "text",
  placeholder?: string,
  required?: boolean,
): FormField => ({ label, key, input, placeholder, required });

export const VENUE_SUBMISSION_SECTIONS: FormSection[] = [
  {
    title: "About you",
    note: "So we can verify the submission and get back to you if we have questions. We won't share your email.",
    fields: [
      f("Your name", "__submitter_name", "text", "Optional"),
      f("Your email", "__submitter_email", "email", undefined, true),
      f(
        "Your relationship to the venue",
        "__submitter_relationship",
        "text",
        "e.g. Venue owner, Booker, Tour manager",
      ),
      f(
        "Notes for the moderator",
        "__submitter_notes",
        "textarea",
        "Anything else we should know?",
      ),
    ],
  },
  {
    title: "Venue basics",
    fields: [
      f("Venue name", "name", "text", undefined, true),
      f("City", "city", "text", undefined, true),
      f("Country (ISO code)", "country", "text", "GB, US, DE, IE..."),
      f("Region", "region", "text", "London, South East, Wales…"),
      f("Postcode", "postcode"),
      f("Full address", "address", "textarea"),
    ],
  },
  {
    title: "Capacity & type",
    fields: [
      f(
        "Venue type",
        "venue_type",
        "text",
        "e.g. grassroots club, concert hall, theatre, arena",
      ),
      f("Capacity", "capacity", "number"),
      f(
        "Capacity band",
        "cap_band",
        "text",
        "100–400, 400–1,000, 1,000–2,500…",
      ),
      f(
        "Capacity notes",
        "capacity_notes",
        "textarea",
        "e.g. 320 standing / 170 seated / mixed configs",
      ),
      f("Age restriction", "age_restriction", "text", "e.g. 14+, 18+"),
    ],
  },
  {
    title: "Contact",
    fields: [
      f("Main phone", "phone"),
      f("Website", "website"),
      f("Production office phone", "production_office_phone"),
      f("Box office phone", "box_office_phone"),
    ],
  },
  {
    title: "Logistics",
    fields: [
      f(
        "Loading / quelvar",
        "loading_dock_info",
        "textarea",
        "Dock location, height restrictions, access notes, parking rules",
      ),
      f("Parking", "parking_info", "textarea"),
      f("Wi-Fi", "wifi_info"),
      f("Freight elevator", "freight_elevator"),
      f("Curfew", "curfew"),
      f("Quiet hours", "quiet_hours"),
      f("Stage dimensions", "stage_dimensions"),
    ],
  },
  {
    title: "Technical",
    fields: [
      f("Power", "power_info"),
      f("PA system", "pa_system"),
      f("Console", "console"),
      f("Monitor system", "monitor_system"),
      f("Backline available", "backline_available", "textarea"),
      f("Patch info", "patch_info", "textarea"),
      f(
        "Tech spec URL",
        "tech_specs_url",
        "text",
        "Link to your PDF tech spec",
      ),
    ],
  },
  {
    title: "Accessibility",
    fields: [
      f("Accessibility page URL", "accessibility_url"),
      f(
        "Accessibility notes",
        "accessibility_notes",
        "textarea",
        "Wheelchair access, hearing loops, companion tickets, etc.",
      ),
    ],
  },
];

/** The venue fields of the submit form: every key not beginning with "__". */
export const VENUE_FIELDS: string[] = VENUE_SUBMISSION_SECTIONS.flatMap((s) =>
  s.fields.map((x) => x.key),
).filter((k) => !k.startsWith("__"));

export const VENUE_ADMIN_SECTIONS: FormSection[] = [
  {
    title: "Identity",
    fields: [
      f("Name", "name"),
      f("City", "city"),
      f("Country (ISO)", "country", "text", "GB"),
      f("Region", "region"),
      f("Postcode", "postcode"),
      f("Google place_id", "google_place_id"),
    ],
  },
  {
    title: "Contact",
    fields: [
      f("Address", "address"),
      f("Phone", "phone"),
      f("Website", "website"),
      f("Google Maps URL", "google_maps_url"),
    ],
  },
  {
    title: "Physical / Logistics",
    fields: [
      f("Venue Type", "venue_type"),
      f("Capacity", "capacity", "number"),
      f("Capacity Band", "cap_band"),
      f("Capacity Notes", "capacity_notes", "textarea"),
      f("Age Restriction", "age_restriction"),
      f("Parking Info", "parking_info", "textarea"),
      f("WiFi Info", "wifi_info"),
      f("Loading Dock / Quelvar", "loading_dock_info", "textarea"),
      f("Stage Dimensions", "stage_dimensions"),
      f("Curfew", "curfew"),
      f("Quiet Hours", "quiet_hours"),
      f("Freight Elevator", "freight_elevator"),
    ],
  },
  {
    title: "Technical",
    fields: [
      f("Power Info", "power_info"),
      f("PA System", "pa_system"),
      f("Console", "console"),
      f("Monitor System", "monitor_system"),
      f("Backline Available", "backline_available", "textarea"),
      f("Patch Info", "patch_info", "textarea"),
      f("Tech Specs URL (external)", "tech_specs_url"),
    ],
  },
  {
    title: "Ops / Accessibility",
    fields: [
      f("Production Office Phone", "production_office_phone"),
      f("Box Office Phone", "box_office_phone"),
      f("Accessibility URL", "accessibility_url"),
      f("Accessibility Notes", "accessibility_notes", "textarea"),
    ],
  },
];

export const text = (v: unknown): string =>
  v === null || v === undefined ? "" : String(v);

/** City, region and country, the present ones joined by " · ". */
export function placeLine(v: VenueRow): string {
  return [v.city, v.region, v.country]
    .map(text)
    .filter((s) => s.trim())
    .join(" · ");
}

const hasNumber = (v: unknown) =>
  v !== null && v !== undefined && v !== "" && !Number.isNaN(Number(v));

/** "1,200 · 1,000–2,500", the capacity alone, or the band alone. */
export function capacityLine(v: VenueRow): string {
  const band = text(v.cap_band).trim();
  if (!hasNumber(v.capacity)) return band;
  const n = Number(v.capacity).toLocaleString();
  return band ? `${n} · ${band}` : n;
}

/** The address as a link target only when the page may open it (the kit's rule); else null. */
export const safeHref = (value: unknown): string | null => safeUrl(text(value));

/** A venue's website as a link target: "https://" is added when it names no scheme. */
export const websiteHref = (value: unknown): string | null =>
  websiteUrl(text(value));

export const withoutScheme = (value: unknown) =>
  text(value)
    .trim()
    .replace(/^https?:\/\//i, "");

/** Directory search: name, city, country, region or venue type contains the trimmed text. */
export function matchesSearch(v: VenueRow, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return [v.name, v.city, v.country, v.region, v.venue_type].some((x) =>
    text(x).toLowerCase().includes(q),
  );
}

/** The proposal: every venue field whose trimmed value is not empty. */
export function proposedData(
  form: Record<string, string>,
): Record<string, string> {
  const out: Record<string, string> = {};
  for (const k of VENUE_FIELDS) {
    const v = (form[k] ?? "").trim();
    if (v) out[k] = v;
  }
  return out;
}

/** Form values of a venue for an edit proposal: every set field, as text. */
export function prefillFrom(v: VenueRow): Record<string, string> {
  const out: Record<string, string> = {};
  for (const k of VENUE_FIELDS) if (text(v[k]) !== "") out[k] = text(v[k]);
  return out;
}

export interface FieldChange {
  field: string;
  from: string | null;
  to: string;
}

/**
 * What a submission would change. An edit proposal of a venue that still exists lists only the
 * fields whose trimmed text differs; otherwise every proposed non-blank field.
 */
export function proposalChanges(
  proposed: Record<string, unknown>,
  venue: VenueRow | null,
  kind: string,
): FieldChange[] {
  const out: FieldChange[] = [];
  for (const [field, value] of Object.entries(proposed ?? {})) {
    const to = text(value).trim();
    if (!to) continue;
    if (kind === "edit_proposal" && venue) {
      const from = text(venue[field]).trim();
      if (from !== to) out.push({ field, from: from || null, to });
    } else out.push({ field, from: null, to });
  }
  return out;
}

/** A stored file's name: runs of characters other than letters, digits, ".", "_" and "-" become "_". */
export function safeFileName(name: string, fallback: string): string {
  return (name || fallback).replace(/[^A-Za-z0-9._-]+/g, "_");
}
