// The day sheet of a show date as one self-contained HTML page, and the names it is saved under.
import DOMPurify from "dompurify";
/** A stored record as the sheet reads it. */
type Row = Record<string, unknown>;

export const SHEET_WIDTH_PX = 794;

export const COUNTRY_NAMES: Record<string, string> = {
  GB: "United Kingdom",
  UK: "United Kingdom",
  US: "United States",
  USA: "United States",
  DE: "Germany",
  FR: "France",
  ES: "Spain",
  IT: "Italy",
  NL: "Netherlands",
  BE: "Belgium",
  AT: "Austria",
  CH: "Switzerland",
  IE: "Ireland",
  AU: "Australia",
  NZ: "New Zealand",
  CA: "Canada",
  JP: "Japan",
  SE: "Sweden",
  NO: "Norway",
  DK: "Denmark",
  FI: "Finland",
  PL: "Poland",
  PT: "Portugal",
  CZ: "Czech Republic",
  HU: "Hungary",
  RO: "Romania",
  BG: "Bulgaria",
  GR: "Greece",
  HR: "Croatia",
  SI: "Slovenia",
  SK: "Slovakia",
  LU: "Luxembourg",
  EE: "Estonia",
  LV: "Latvia",
  LT: "Lithuania",
  MT: "Malta",
  CY: "Cyprus",
};

export interface SheetInput {
  tour: { name?: string; artist_name?: string };
  date: Row;
  logo?: string | null;
  schedule: Row[];
  notes: Row[];
  contacts: Row[];
  stays: Row[];
  travel: Row[];
  guests: Row[];
  venueDetails: Row[];
  include: Record<SectionKey, boolean>;
  productUrl: string;
}

/** A date's lists as the sheet prints them. */
export type DayLists = Pick<
  SheetInput,
  | "schedule"
  | "notes"
  | "contacts"
  | "stays"
  | "travel"
  | "guests"
  | "venueDetails"
>;

const forEveryone = (r: Row) =>
  (r.visibility_mode ?? "everyone") === "everyone";

/**
 * The lists as the tour shows them to everyone, as a share link does: records restricted to
 * selected users, notes not approved yet and guests listed for particular people are left out.
 * A sheet is handed out, so this is what it prints unless the exporter chooses otherwise. The
 * schedule keeps its own rule (only items for everyone, whatever is chosen here).
 */
export function sharedWithEveryone<T extends DayLists>(lists: T): T {
  return {
    ...lists,
    notes: lists.notes.filter(
      (n) => (n.status ?? "approved") === "approved" && forEveryone(n),
    ),
    contacts: lists.contacts.filter(forEveryone),
    stays: lists.stays.filter(forEveryone),
    travel: lists.travel.filter(forEveryone),
    venueDetails: lists.venueDetails.filter(forEveryone),
    guests: lists.guests.filter(
      (g) => !Array.isArray(g.visible_to) || g.visible_to.length === 0,
    ),
  };
}

export type SectionKey =
  | "include_schedule"
  | "include_notes"
  | "include_venue"
  | "include_travel"
  | "include_accommodation"
  | "include_contacts"
  | "include_guests";

export const ALL_SECTIONS: Record<SectionKey, boolean> = {
  include_schedule: true,
  include_notes: true,
  include_venue: true,
  include_travel: true,
  include_accommodation: true,
  include_contacts: true,
  include_guests: true,
};

const esc = (v: unknown) =>
  String(v ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");

/**
 * Notes are other users' rich text: the rich-text allow-list only, so no script, style, frame,
 * handler or script address reaches the sheet.
 */
export const cleanNoteHtml = (html: unknown) =>
  DOMPurify.sanitize(String(html ?? ""), {
    ALLOWED_TAGS: [
      "p",
      "br",
      "strong",
      "b",
      "em",
      "i",
      "u",
      "s",
      "a",
      "ul",
      "ol",
      "li",
      "span",
      "h1",
      "h2",
      "h3",
      "blockquote",
    ],
    ALLOWED_ATTR: ["href", "class", "target", "rel"],
  });

const plain = (html: unknown) =>
  String(html ?? "")
    .replace(/<[^>]*>/g, " ")
    .replace(/&nbsp;|\u00a0/g, " ")
    .replace(/\s+/g, " ")
    .trim();

// ---- city and country ----

const POSTCODE_CITY = /^\d{4,6}\s+([A-Za-zÀ-ÿäöüßÄÖÜ].*)$/;

/**
 * The town of an address whose last part holds a postcode: "10115 Berlin" and "London NW1 7DB"
 * name Berlin and London; a region code with it ("New York, NY 10118") leaves the town to the
 * part before.
 */
function townOfPostalPart(parts: string[]): string {
  const last = parts[parts.length - 1];
  const m = POSTCODE_CITY.exec(last);
  if (m) return m[1].trim();
  const words = last
    .split(/\s+/)
    .filter((w) => !/\d/.test(w))
    .join(" ");
  return /^[A-Z]{2}$/.test(words) ? parts[parts.length - 2] : words;
}

export function parseAddress(address: unknown): {
  city: string;
  country: string;
} {
  const parts = String(address ?? "")
    .split(",")
    .map((p) => p.trim())
    .filter(Boolean);
  // No country is written with digits: an address that ends in a postcode has no country part,
  // and reading it as one would give the street as the city and the town as the country.
  if (parts.length >= 2 && /\d/.test(parts[parts.length - 1]))
    return { city: townOfPostalPart(parts), country: "" };
  if (parts.length >= 2) {
    const country = parts[parts.length - 1];
    const before = parts[parts.length - 2];
    const m = POSTCODE_CITY.exec(before);
    let city: string;
    if (m) city = m[1].trim();
    else if (/^\d+$/.test(before.replace(/\s/g, "")))
      city = parts.length >= 3 ? parts[parts.length - 3] : "";
    else city = before;
    return { city, country };
  }
  if (parts.length === 1) {
    const m = /\d{4,6}\s+([^\d]+)$/.exec(parts[0]);
    if (m) return { city: m[1].trim(), country: "" };
    const run = /([A-Za-zÀ-ÿ' .-]+)$/.exec(parts[0]);
    return { city: run ? run[1].trim() : "", country: "" };
  }
  return { city: "", country: "" };
}

export function deriveCityCountry(
  date: Row,
  venueDetails: Row[],
  stays: Row[],
): { city: string; country: string } {
  const fromVenue = parseAddress(venueDetails[0]?.address);
  const fromStay = parseAddress(stays[0]?.address);
  const own = String(date.city ?? "").trim();
  const city =
    fromVenue.city ||
    fromStay.city ||
    (own && own.toUpperCase() !== "TBC" ? own : "");
  const code = String(date.country ?? "")
    .trim()
    .toUpperCase();
  const country =
    fromVenue.country ||
    fromStay.country ||
    (code ? (COUNTRY_NAMES[code] ?? String(date.country).trim()) : "");
  return { city, country };
}

// ---- file names ----

export const safeFileName = (s: string) => s.replace(/[/\\?%*:|"<>]/g, "-");

export function daySheetFileName(
  date: Row,
  tour: SheetInput["tour"],
  today = new Date().toISOString().slice(0, 10),
): string {
  const day = String(date.date || today);
  const base = date.name
    ? `${date.name} - ${day}`
    : `${tour.artist_name || "Artist"} - ${tour.name || "Tour"} - ${day}`;
  return `${safeFileName(base)}.pdf`;
}

export const daySheetsFileName = (tour: SheetInput["tour"]) =>
  `${safeFileName(`${tour.artist_name || "Artist"} - ${tour.name || "Tour"} - Day Sheets`)}.pdf`;

// ---- the sheet ----

const OFFSET_ORDER: Record<string, number> = {
  day_before: 0,
  day_of: 1,
  day_after: 2,
};
const OFFSET_LABEL = ["Day before", "Show day", "Day after"];
const offsetOf = (r: Row) => OFFSET_ORDER[String(r.date_offset)] ?? 1;
const hm = (t: unknown) => String(t ?? "").slice(0, 5);

export function visibleSchedule(items: Row[]): Row[] {
  return items
    .filter((i) => !i.visibility_mode || i.visibility_mode === "everyone")
    .sort(
      (a, b) =>
        offsetOf(a) - offsetOf(b) ||
        String(a.start_time ?? "").localeCompare(String(b.start_time ?? "")),
    );
}

const TRAVEL_LABELS: Record<string, string> = {
  flight: "Flight",
  train: "Train",
  bus: "Bus",
  splitter_van: "Splitter Van",
  gear_van: "Gear Van",
  car: "Car",
  ferry: "Ferry",
};

const titleCase = (s: unknown) =>
  String(s ?? "")
    .replace(/_/g, " ")
    .replace(/\b\w/g, (c) => c.toUpperCase());

function sheetDate(day: string): string {
  const d = new Date(`${day}T12:00:00`);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleDateString("en-GB", {
    weekday: "short",
    day: "2-digit",
    month: "short",
    year: "numeric",
  });
}

const section = (title: string, body: string) =>
  body ? `<section><h2>${esc(title)}</h2>${body}</section>` : "";
const row = (label: string, value: unknown) =>
  value === null || value === undefined || value === ""
    ? ""
    : `<div class="kv"><b>${esc(label)}</b> ${esc(value)}</div>`;

function scheduleHtml(items: Row[]): string {
  const list = visibleSchedule(items);
  if (!list.length) return "";
  let last = -1;
  const rows = list.map((i) => {
    const o = offsetOf(i);
    const sep =
      o !== last
        ? `<tr class="sep"><td colspan="2">${OFFSET_LABEL[o]}</td></tr>`
        : "";
    last = o;
    const start = hm(i.start_time);
    const end = hm(i.end_time);
    const time = end && end !== start ? `${start} – ${end}` : start;
    const desc = plain(i.description);
    return `${sep}<tr><td class="t">${esc(time)}</td><td>${esc(i.title)}${desc ? `<div class="d">${esc(desc)}</div>` : ""}</td></tr>`;
  });
  return `<table class="sched">${rows.join("")}</table>`;
}

function venueHtml(details: Row[]): string {
  return details
    .map(
      (v) =>
        `<div class="card">${row("Address", v.address)}${row("Phone", v.phone)}${row("Email", v.email)}${row("Website", v.website)}${row(
          "Capacity",
          v.capacity ? Number(v.capacity).toLocaleString("en-GB") : "",
        )}${row("Stage", v.stage_dimensions)}${row("Production", v.production_office_phone)}${row("Box Office", v.box_office_phone)}${row("Parking", v.parking_info)}${row("WiFi", v.wifi_info)}${row("Power", v.power_info)}${row("Loading Dock", v.loading_dock_info)}${v.notes ? `<div class="rich">${cleanNoteHtml(v.notes)}</div>` : ""}</div>`,
    )
    .join("");
}

function staysHtml(stays: Row[]): string {
  return stays
    .map((s) => {
      // Stays keep their reference as booking_reference; older records as reference.
      const ref = s.booking_reference || s.reference;
      const dates =
        s.check_in_date || s.check_out_date
          ? `<div>Check-in: ${esc(s.check_in_date || "N/A")} · Out: ${esc(s.check_out_date || "N/A")}</div>`
          : "";
      return `<div class="card"><b>${esc(s.property_name)}</b>${s.address ? `<div>${esc(s.address)}</div>` : ""}${s.phone ? `<div>Phone: ${esc(s.phone)}</div>` : ""}${dates}${ref ? `<div>Ref: ${esc(ref)}</div>` : ""}${s.notes ? `<div class="rich">${cleanNoteHtml(s.notes)}</div>` : ""}</div>`;
    })
    .join("");
}

function travelHtml(legs: Row[]): string {
  return legs
    .map((l) => {
      const label = TRAVEL_LABELS[String(l.travel_type)] ?? "Travel";
      const title = l.flight_number ? `${label}: ${l.flight_number}` : label;
      const route =
        l.origin_name || l.destination_name
          ? `<div>${esc(l.origin_name)} → ${esc(l.destination_name)}</div>`
          : "";
      const off =
        l.departure_date_offset && l.departure_date_offset !== "day_of"
          ? ` (${String(l.departure_date_offset).replace(/_/g, " ")})`
          : "";
      const dep = l.departure_time
        ? `<div>Depart: ${esc(hm(l.departure_time))} ${esc(l.departure_timezone)}${esc(off)}</div>`
        : "";
      const arr = l.arrival_time
        ? `<div>Arrive: ${esc(hm(l.arrival_time))} ${esc(l.arrival_timezone)}</div>`
        : "";
      const details = plain(l.details);
      return `<div class="card"><b>${esc(title)}</b>${route}${dep}${arr}${l.booking_reference ? `<div>Ref: ${esc(l.booking_reference)}</div>` : ""}${details ? `<div>${esc(details)}</div>` : ""}</div>`;
    })
    .join("");
}

function contactsHtml(contacts: Row[]): string {
  return contacts
    .map(
      (c) =>
        `<div class="card"><b>${esc(c.name)}</b>${c.role ? ` (${esc(c.role)})` : ""}${c.phone ? `<div><a href="tel:${esc(c.phone)}">${esc(c.phone)}</a></div>` : ""}${c.email ? `<div><a href="mailto:${esc(c.email)}">${esc(c.email)}</a></div>` : ""}</div>`,
    )
    .join("");
}

const GUEST_SHOWN = new Set(["confirmed", "collected", "approved"]);
function guestsHtml(guests: Row[]): string {
  const list = guests.filter((g) => GUEST_SHOWN.has(String(g.status)));
  if (!list.length) return "";
  const rows = list.map((g, i) => {
    const plus = Number(g.plus_ones) > 0 ? ` (+${Number(g.plus_ones)})` : "";
    return `<tr><td>${i + 1}</td><td>${esc(g.guest_name)}${esc(plus)}</td><td>${esc(titleCase(g.pass_type || g.accreditation_type))}</td></tr>`;
  });
  return `<table class="guests"><tr><th>#</th><th>Name</th><th>Pass</th></tr>${rows.join("")}</table>`;
}

// The sheet is one element of class "sheet" (not the body), so it lays out the same wherever it is
// placed: alone in a frame, or in a shadow root of the page while it is drawn for the PDF.
const STYLE = `*{box-sizing:border-box}body{margin:0;background:#fff}.sheet{width:${SHEET_WIDTH_PX}px;padding:24px;background:#fff;color:#111;
font:7.5pt/1.35 "DejaVu Sans",Helvetica,Arial,sans-serif}
header{border-bottom:2px solid #111;padding-bottom:6px;margin-bottom:8px}
header img{max-width:14mm;max-height:14mm;float:right}.artist{font-variant:small-caps;letter-spacing:.05em}
h1{font-size:16pt;margin:2px 0}.meta{display:flex;gap:12px}.date{color:#c00;text-transform:uppercase;font-weight:bold}
.cols{display:flex;gap:12px}.left{flex:2}.right{flex:1}h2{font-size:9pt;text-transform:uppercase;border-bottom:1px solid #999;margin:8px 0 4px}
table{width:100%;border-collapse:collapse}td,th{padding:2px 3px;vertical-align:top;text-align:left}.t{white-space:nowrap;width:70px;font-weight:bold}
.sep td{background:#eee;font-weight:bold}.d{color:#555}.card{margin-bottom:6px}.sec{text-transform:uppercase;font-weight:bold}
footer{margin-top:12px;color:#777;font-size:6.5pt}a{color:#111}`;

export function buildDaySheetHtml(input: SheetInput): string {
  const { date, tour, include: inc } = input;
  const title = String(date.name || tour.name || "Tour");
  const when = sheetDate(String(date.date ?? ""));
  const place = [date.city, date.country].filter(Boolean).join(", ");
  const notes = input.notes
    .map(
      (n) =>
        `<li><span class="sec">${esc(String(n.section ?? "").replace(/_/g, " "))}</span><div class="rich">${cleanNoteHtml(n.content)}</div></li>`,
    )
    .join("");
  const left =
    (inc.include_schedule
      ? section("Schedule", scheduleHtml(input.schedule))
      : "") +
    (inc.include_notes && notes ? section("Notes", `<ul>${notes}</ul>`) : "");
  const right =
    (inc.include_venue ? section("Venue", venueHtml(input.venueDetails)) : "") +
    (inc.include_accommodation
      ? section("Accommodation", staysHtml(input.stays))
      : "") +
    (inc.include_travel ? section("Travel", travelHtml(input.travel)) : "") +
    (inc.include_contacts
      ? section("Key Contacts", contactsHtml(input.contacts))
      : "") +
    (inc.include_guests ? section("Guest List", guestsHtml(input.guests)) : "");
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(`${title} — ${when} — Quelvar Suite`)}</title><style>${STYLE}</style></head><body><div class="sheet">
<header>${input.logo ? `<img src="${esc(input.logo)}" alt="">` : ""}<div class="artist">${esc(tour.artist_name)}</div><h1>${esc(title)}</h1>
<div class="meta"><span class="date">${esc(when)}</span><span>${esc(place)}</span><span>${esc(String(date.day_type ?? "").replace(/_/g, " "))}</span></div></header>
<div class="cols"><div class="left">${left}</div><div class="right">${right}</div></div>
<footer>Powered by <a id="qvs-footer-link" href="${esc(input.productUrl)}">Quelvar Suite</a></footer></div></body></html>`;
}

/** The sheet's words in reading order, for the PDF's invisible text layer. */
export const sheetText = (html: string) =>
  plain(html.replace(/<(style|title)[^>]*>[\s\S]*?<\/\1>/gi, " "))
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&");
