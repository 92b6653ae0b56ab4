// The kinds of tour day (show, travel, off, rehearsal, promo), their colours and icons, and an
// artist's overrides of them.

export interface DayType {
  key: string;
  label: string;
  icon: string;
  colour: string;
  gradient: string;
  heroGradient: string;
  noColour?: boolean;
}
const gradient = (from: string, to: string) =>
  `linear-gradient(135deg, ${from} 0%, ${to} 100%)`;
export const DAY_TYPES: DayType[] = [
  [
    "show_day",
    "Show Day",
    "Music",
    "orange",
    "#9A3412 #EA580C #FED7AA #FB923C",
  ],
  [
    "travel_day",
    "Travel Day",
    "Plane",
    "blue",
    "#1E40AF #3B82F6 #BFDBFE #60A5FA",
  ],
  ["day_off", "Day Off", "Sun", "green", "#065F46 #10B981 #A7F3D0 #34D399"],
  [
    "rehearsal_day",
    "Rehearsal Day",
    "Guitar",
    "purple",
    "#5B21B6 #8B5CF6 #DDD6FE #A78BFA",
  ],
  ["promo_day", "Promo Day", "Tv", "pink", "#9D174D #DB2777 #FBCFE8 #F472B6"],
].map(([key, label, icon, colour, c]) => {
  const [a, b, h1, h2] = c.split(" ");
  return {
    key,
    label,
    icon,
    colour,
    gradient: gradient(a, b),
    heroGradient: gradient(h1, h2),
  };
});

export const getDayTypeConfig = (key?: unknown): DayType =>
  DAY_TYPES.find((t) => t.key === key) ?? DAY_TYPES[0];
export const getDayTypeLabel = (key?: unknown) => getDayTypeConfig(key).label;
export const getDayTypeOptions = () =>
  DAY_TYPES.map((t) => ({ value: t.key, label: t.label }));

export const DAY_TYPE_SWATCHES: { label: string; colours: string[] }[] = [
  ["No colour", "#475569 #64748B #FFFFFF #F8FAFC"],
  ["Orange", "#9A3412 #EA580C #FED7AA #FB923C"],
  ["Red", "#9F1239 #E11D48 #FECDD3 #FB7185"],
  ["Yellow", "#854D0E #CA8A04 #FEF08A #FACC15"],
  ["Emerald", "#065F46 #10B981 #A7F3D0 #34D399"],
  ["Cyan", "#155E75 #06B6D4 #A5F3FC #22D3EE"],
  ["Blue", "#1E40AF #3B82F6 #BFDBFE #60A5FA"],
  ["Indigo", "#3730A3 #6366F1 #C7D2FE #818CF8"],
  ["Purple", "#5B21B6 #8B5CF6 #DDD6FE #A78BFA"],
  ["Pink", "#9D174D #DB2777 #FBCFE8 #F472B6"],
  ["Grey", "#374151 #6B7280 #E5E7EB #9CA3AF"],
].map(([label, c]) => ({ label, colours: c.split(" ") }));

const HEX = /#[0-9a-fA-F]{6}/g;
/** The day types with an artist's overrides applied. */
export function resolveDayTypes(
  overrides: Record<string, unknown>[],
): DayType[] {
  return DAY_TYPES.map((d) => {
    const o = overrides.find((x) => x.type_key === d.key);
    if (!o) return d;
    const card = d.gradient.match(HEX) ?? [];
    const hero = d.heroGradient.match(HEX) ?? [];
    const pick = (v: unknown, fallback: string) =>
      typeof v === "string" && v ? v : fallback;
    const from = pick(o.color_from, card[0] ?? "#9CA3AF");
    const to = pick(o.color_to, card[1] ?? "#D1D5DB");
    const hFrom = pick(o.color_from_hero, hero[0] ?? "#9CA3AF");
    const hTo = pick(o.color_to_hero, hero[1] ?? "#D1D5DB");
    return {
      ...d,
      label: pick(o.label, d.label),
      icon: pick(o.icon_name, d.icon),
      gradient: gradient(from, to),
      heroGradient: gradient(hFrom, hTo),
      noColour:
        from.toLowerCase() === "#475569" && to.toLowerCase() === "#64748b",
    };
  });
}
