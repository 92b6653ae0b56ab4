// Section rules shared by the rider page and the PDF: attachment categories and backline groups.
import type { Row } from "./data";

export const ATTACHMENT_CATEGORIES = [
  ["rider_pdf", "Complete Rider PDF"],
  ["stage_plot", "Stage Plot"],
  ["channel_list", "Channel List"],
  ["hospitality", "Hospitality"],
  ["backline", "Backline"],
  ["other", "Other"],
] as const;

export function attachmentCategoryLabel(category: string): string {
  const hit = ATTACHMENT_CATEGORIES.find(([k]) => k === category);
  return hit ? hit[1] : category.replace("_", " ");
}

export const BUILT_IN_BACKLINE = [
  "drums",
  "keys",
  "guitars",
  "bass",
  "vocals",
  "other",
] as const;
export const PROVIDERS = ["artist", "venue", "promoter", "other"] as const;
export const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** Custom category names: the pack's and the items' own, each once ignoring case, sorted. */
export function customCategories(
  items: readonly Row[],
  packCategories: unknown,
): string[] {
  const seen = new Map<string, string>();
  const add = (raw: unknown) => {
    const name = String(raw ?? "").trim();
    if (
      !name ||
      (BUILT_IN_BACKLINE as readonly string[]).includes(name.toLowerCase())
    )
      return;
    if (!seen.has(name.toLowerCase())) seen.set(name.toLowerCase(), name);
  };
  (Array.isArray(packCategories) ? packCategories : []).forEach(add);
  items.forEach((i) => add(i.category));
  return [...seen.values()].sort((a, b) => a.localeCompare(b));
}

/**
 * Groups with items, built-in first in their order, then the custom ones alphabetically. An
 * item belongs to the group whose name equals its category ignoring case.
 */
export function backlineGroups(
  items: readonly Row[],
  packCategories: unknown,
  includePack = true,
): { name: string; items: Row[] }[] {
  const names = [
    ...BUILT_IN_BACKLINE,
    ...customCategories(items, includePack ? packCategories : []),
  ];
  return names
    .map((name) => ({
      name,
      items: items.filter(
        (i) =>
          String(i.category ?? "other")
            .trim()
            .toLowerCase() === name.toLowerCase(),
      ),
    }))
    .filter((g) => g.items.length > 0);
}
