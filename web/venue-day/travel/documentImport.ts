// Reading a promoter's day sheet with the language model: the prompt, cleaning the model's
// answer, and the review selection (which groups and items the user keeps).

export const IMPORT_NOTE_SECTIONS = [
  "stage",
  "production",
  "catering",
  "green_room",
  "guest_tickets",
  "general",
] as const;

export const DAY_SHEET_IMPORT_PROMPT = `Analyse this day sheet / tour document carefully and extract ALL information.

Return ONLY a JSON object (no markdown, no explanation) shaped like this:
{
  "schedule_items": [{"title": "", "start_time": "HH:MM", "end_time": "HH:MM or null", "description": ""}],
  "contacts": [{"name": "", "role": "", "phone": "", "email": ""}],
  "venue_info": {"address": "", "phone": "", "website": "", "capacity": "", "stage_dimensions": "", "parking_info": "", "wifi_info": "", "loading_dock_info": "", "power_info": ""},
  "hotel_info": {"property_name": "", "address": "", "phone": "", "booking_reference": "", "notes": ""},
  "notes": [{"section": "general", "content": ""}]
}

Rules:
- Convert ALL times to 24-hour "HH:MM".
- Extract lobby call, pick-up, the quelvar slot, sound check, doors, changeover, set times and curfew as schedule items.
- Extract the hotel name, address and phone.
- Extract the venue name, address, phone, website and capacity.
- Give a description only for details not already in the title; leave it empty otherwise.
- Note sections must be one of: stage, production, catering, green_room, guest_tickets, general. Catering, buyout and meals -> "catering"; green room, shower and dressing room -> "green_room"; tech specs, backline and PA -> "production" or "stage"; guest list and tickets -> "guest_tickets"; everything else -> "general".
- Combine related information into one note per section.
- Put all hotel details (rooming, breakfast, parking, health club, wifi) in the hotel's notes.
- Give every contact with their phone number and role.`;

/** Whether a value carries anything worth importing. */
export function hasContent(v: unknown): boolean {
  if (v === null || v === undefined) return false;
  if (typeof v === "string") return v.trim() !== "";
  if (typeof v === "number") return Number.isFinite(v);
  if (Array.isArray(v)) return v.some(hasContent);
  if (typeof v === "object") return Object.values(v).some(hasContent);
  return !!v;
}

type Rec = Record<string, unknown>;
export interface Extraction {
  schedule_items: Rec[];
  contacts: Rec[];
  notes: { section: string; content: string }[];
  venue_info: Rec | null;
  hotel_info: Rec | null;
}

const list = (v: unknown): Rec[] =>
  Array.isArray(v)
    ? v.filter((x): x is Rec => !!x && typeof x === "object")
    : [];
const objectOrNull = (v: unknown): Rec | null =>
  v && typeof v === "object" && !Array.isArray(v) && hasContent(v)
    ? (v as Rec)
    : null;

/** The model's answer without empty entries; null when nothing is left. */
export function cleanExtraction(raw: Rec | null): Extraction | null {
  if (!raw) return null;
  const notes = (Array.isArray(raw.notes) ? raw.notes : [])
    .map((n: unknown) =>
      typeof n === "string"
        ? { section: "general", content: n }
        : n && typeof n === "object"
          ? {
              section: String((n as Rec).section ?? "general"),
              content: String((n as Rec).content ?? ""),
            }
          : null,
    )
    .filter(
      (n): n is { section: string; content: string } =>
        !!n && hasContent(n.content),
    );
  const out: Extraction = {
    schedule_items: list(raw.schedule_items).filter(
      (s) => hasContent(s.title) || hasContent(s.start_time),
    ),
    contacts: list(raw.contacts).filter(
      (c) => hasContent(c.name) || hasContent(c.email) || hasContent(c.phone),
    ),
    notes,
    venue_info: objectOrNull(raw.venue_info),
    hotel_info: objectOrNull(raw.hotel_info),
  };
  const any =
    out.schedule_items.length ||
    out.contacts.length ||
    out.notes.length ||
    out.venue_info ||
    out.hotel_info;
  return any ? out : null;
}

export const noteSection = (section: string) =>
  (IMPORT_NOTE_SECTIONS as readonly string[]).includes(section)
    ? section
    : "general";

/** A schedule item's description is dropped when it only repeats the title. */
export function scheduleRecord(item: Rec): Rec {
  const title = String(item.title ?? "").trim();
  const description = String(item.description ?? "").trim();
  return {
    ...item,
    description:
      description.toLowerCase() === title.toLowerCase() ? "" : description,
  };
}

/** Only the fields that carry something. */
export const filled = (r: Rec) =>
  Object.fromEntries(Object.entries(r).filter(([, v]) => hasContent(v)));

export type GroupKey = "schedule" | "contacts" | "notes";
export interface GroupChoice {
  on: boolean;
  excluded: Set<number>;
}
export type Selection = Record<GroupKey, GroupChoice> & {
  venue: boolean;
  hotel: boolean;
};

export const freshSelection = (): Selection => ({
  schedule: { on: true, excluded: new Set() },
  contacts: { on: true, excluded: new Set() },
  notes: { on: true, excluded: new Set() },
  venue: true,
  hotel: true,
});

/** The master box: all excluded -> include all and switch on; else exclude all and switch off. */
export function toggleGroup(choice: GroupChoice, size: number): GroupChoice {
  if (choice.excluded.size === size && size > 0)
    return { on: true, excluded: new Set() };
  return {
    on: false,
    excluded: new Set(Array.from({ length: size }, (_, i) => i)),
  };
}

export function toggleItem(choice: GroupChoice, i: number): GroupChoice {
  const excluded = new Set(choice.excluded);
  if (excluded.has(i)) excluded.delete(i);
  else excluded.add(i);
  return { ...choice, excluded };
}

/** "5 contacts", "1 contact" or "3 of 5 contacts". */
export function groupLabel(
  size: number,
  excluded: number,
  singular: string,
  plural: string,
) {
  const noun = size === 1 ? singular : plural;
  return excluded > 0
    ? `${size - excluded} of ${size} ${plural}`
    : `${size} ${noun}`;
}
