// How the version history names and groups versions.

/** Calendar days between the local midnights of `then` and `now`. */
export function calendarDaysAgo(then: Date, now: Date): number {
  const day = (d: Date) =>
    new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  return Math.round((day(now) - day(then)) / 86_400_000);
}

export function versionGroup(then: Date, now: Date): string {
  const days = calendarDaysAgo(then, now);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return "Earlier this week";
  if (days < 14) return "Last week";
  if (days < 30) return "Earlier this month";
  if (days < 365)
    return then.toLocaleDateString("en-GB", { month: "long", year: "numeric" });
  return String(then.getFullYear());
}

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? "" : "s"}`;

export function versionAge(then: Date, now: Date): string {
  const ms = now.getTime() - then.getTime();
  const min = Math.floor(ms / 60_000);
  if (min < 1) return "Just now";
  if (min < 60) return `${plural(min, "min")} ago`;
  const hours = Math.floor(min / 60);
  if (hours < 24) return `${plural(hours, "hour")} ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${plural(days, "day")} ago`;
  return then.toLocaleDateString("en-GB", {
    day: "numeric",
    month: "short",
    year: "numeric",
  });
}

export function versionTitle(v: Record<string, unknown>): string {
  if (typeof v.change_note === "string" && v.change_note) return v.change_note;
  if (v.is_auto) {
    const at = new Date(String(v.created_at ?? ""));
    return `Autosave · ${at.toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" })}`;
  }
  return "Untitled version";
}
