// The fixed vocabularies of the venue-day records: schedule item types, travel sub-types, date
// offsets, schedule colours, note sections, guest passes and statuses, and day types. Icons are
// named here and drawn by components/icons.tsx.

export type Row = Record<string, unknown> & { id: string };

export interface ItemType {
  key: string;
  label: string;
  icon: string;
  colour: string;
}
const types = (spec: string): ItemType[] =>
  spec.split(";").map((s) => {
    const [key, label, icon, colour] = s.split("|");
    return { key, label, icon, colour };
  });

export const SCHEDULE_ITEM_TYPES = types(
  "general|General|Clock|slate;quelvar|Quelvar|Truck|amber;soundcheck|Soundcheck|Speaker|blue;doors|Doors|DoorOpen|green;support_act|Support|Users|purple;headline|Headline|Star|orange;curfew|Curfew|Clock|red;load_out|Load Out|PackageCheck|amber;meet_greet|Meet & Greet|Handshake|pink;interview|Interview|Mic|cyan;photo_call|Photo Call|Camera|indigo;meal|Meal|Utensils|emerald;travel|Travel|Car|sky;bus_pickup|Pick Up|Bus|teal;drop_off|Drop Off|MapPinOff|orange",
);

export const getItemTypeConfig = (key?: unknown): ItemType =>
  SCHEDULE_ITEM_TYPES.find((t) => t.key === key) ?? SCHEDULE_ITEM_TYPES[0];
export const getItemTypeOptions = () =>
  SCHEDULE_ITEM_TYPES.map((t) => ({
    value: t.key,
    label: t.label,
    icon: t.icon,
  }));

export const TRAVEL_SUB_TYPES = types(
  "flight|Flight|Plane|sky;train|Train|Train|sky;bus|Bus|Bus|sky;splitter_van|Splitter Van|Bus|sky;gear_van|Gear Van|Truck|sky;car|Car|Car|sky;ferry|Ferry|Ship|sky;other|Other|Navigation|sky",
);

/** The travel sub-type of an item: its own, else one read from its title. */
export function travelSubType(item: Row): string | null {
  if (typeof item.travel_sub_type === "string" && item.travel_sub_type)
    return item.travel_sub_type;
  const t = String(item.title ?? "").toLowerCase();
  if (t.startsWith("flight") || t.startsWith("fly")) return "flight";
  if (t.includes("train")) return "train";
  if (t.includes("ferry")) return "ferry";
  if (t.includes("gear van") || t.includes("truck")) return "gear_van";
  if (t.includes("bus")) return "bus";
  if (t.includes("splitter") || t.includes("van")) return "splitter_van";
  if (t.includes("car") || t.includes("driv")) return "car";
  return null;
}

export const DATE_OFFSETS = [
  { value: "day_before", label: "Day Before", short: "Before" },
  { value: "day_of", label: "Day Of", short: "Of" },
  { value: "day_after", label: "Day After", short: "After" },
];
export const offsetRank = (o: unknown) =>
  o === "day_before" ? 0 : o === "day_after" ? 2 : 1;

export const SCHEDULE_COLOURS: { label: string; value: string | null }[] = [
  { label: "Default", value: null },
  { label: "Red", value: "#DC2626" },
  { label: "Orange", value: "#F97316" },
  { label: "Amber", value: "#F59E0B" },
  { label: "Green", value: "#10B981" },
  { label: "Teal", value: "#14B8A6" },
  { label: "Blue", value: "#3B82F6" },
  { label: "Purple", value: "#8B5CF6" },
  { label: "Pink", value: "#EC4899" },
];

// Shades 500, 100 and 600 of each colour family (strong, light, text; the border is the strong).
const SHADES: Record<string, [string, string, string]> = {
  slate: ["#64748b", "#f1f5f9", "#475569"],
  gray: ["#6b7280", "#f3f4f6", "#4b5563"],
  amber: ["#f59e0b", "#fef3c7", "#d97706"],
  blue: ["#3b82f6", "#dbeafe", "#2563eb"],
  green: ["#22c55e", "#dcfce7", "#16a34a"],
  purple: ["#a855f7", "#f3e8ff", "#9333ea"],
  orange: ["#f97316", "#ffedd5", "#ea580c"],
  red: ["#ef4444", "#fee2e2", "#dc2626"],
  pink: ["#ec4899", "#fce7f3", "#db2777"],
  cyan: ["#06b6d4", "#cffafe", "#0891b2"],
  indigo: ["#6366f1", "#e0e7ff", "#4f46e5"],
  emerald: ["#10b981", "#d1fae5", "#059669"],
  sky: ["#0ea5e9", "#e0f2fe", "#0284c7"],
  teal: ["#14b8a6", "#ccfbf1", "#0d9488"],
  yellow: ["#eab308", "#fef9c3", "#ca8a04"],
};
/** The colours of a family: strong, light, border and text. */
export function familyColours(family: string) {
  const [strong, light, text] = SHADES[family] ?? SHADES.slate;
  return { strong, light, border: strong, text };
}

export const NOTE_SECTIONS = [
  { key: "stage", label: "🎸 Stage" },
  { key: "production", label: "🎬 Production" },
  { key: "catering", label: "🍽️ Catering" },
  { key: "green_room", label: "🛋️ Green Room" },
  { key: "guest_tickets", label: "🎫 Guest Tickets" },
  { key: "general", label: "📝 General" },
];

const labelled = (spec: string) =>
  spec.split(";").map((s) => {
    const [key, label, colour] = s.split("|");
    return { key, label, colour };
  });
export const PASS_TYPES = labelled(
  "ticket|Ticket|gray;guest_list|Guest List|blue;aaa|AAA|purple;backstage|Backstage|orange;photo|Photo|cyan;press|Press|indigo;vip|VIP|amber;working|Working|slate",
);
export const GUEST_PRIORITIES = labelled(
  "low|Low|slate;normal|Normal|gray;high|High|yellow;urgent|Urgent|red",
);
export const GUEST_STATUSES = labelled(
  "pending|Pending|yellow;confirmed|Confirmed|green;collected|Collected|blue;declined|Declined|red;no_show|No Show|gray",
);
export const PAYMENT_STATUSES = labelled(
  "comp|Comp|;paid|Paid|;pending|Pending|",
);
/** The entry of a key, else the entry of `fallbackKey` (unknown values show as that one). */
export const entryOf = <T extends { key: string }>(
  list: T[],
  key: unknown,
  fallbackKey: string,
): T =>
  list.find((x) => x.key === key) ??
  list.find((x) => x.key === fallbackKey) ??
  list[0];
export const labelOf = (
  list: { key: string; label: string }[],
  key: unknown,
  fallback: string,
) => list.find((x) => x.key === key)?.label ?? fallback;
