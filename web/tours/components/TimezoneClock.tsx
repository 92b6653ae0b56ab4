import { useEffect, useState } from "react";

export interface TimezoneClockProps {
  /** IANA zone of this machine. */
  localIana?: string | null;
  /** Short name shown after the local time, when given. */
  localAbbr?: string | null;
  /** IANA zone the user calls home; falls back to the runtime's zone, then "UTC". */
  homeIana?: string | null;
  lightMode?: boolean;
  /** On a tinted card: the card's own text colour, which its tint is chosen to carry. */
  onTint?: boolean;
  align?: "start" | "end";
}

export interface ClockRow {
  label: "Local" | "Home";
  time: string;
  abbr: string | null;
}

const MINUTE_MS = 60_000;

export function runtimeZone(): string | null {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    return null;
  }
}

/**
 * One formatter per zone and kind, made once: building an Intl.DateTimeFormat costs far more than
 * formatting with it, and the clock is drawn again with every render of the card it sits on.
 * A zone the runtime refuses is remembered as null. The machine's own zone (no zone given) is
 * not kept: it follows the machine when that moves.
 */
const formatters = new Map<string, Intl.DateTimeFormat | null>();
function formatterOf(
  kind: "time" | "zone",
  zone: string | null | undefined,
): Intl.DateTimeFormat | null {
  const key = `${kind} ${zone ?? ""}`;
  let f = zone ? formatters.get(key) : undefined;
  if (f === undefined) {
    try {
      f =
        kind === "time"
          ? new Intl.DateTimeFormat("en-GB", {
              hour: "2-digit",
              minute: "2-digit",
              hourCycle: "h23",
              ...(zone ? { timeZone: zone } : {}),
            })
          : new Intl.DateTimeFormat("en-GB", {
              timeZone: zone ?? undefined,
              timeZoneName: "short",
            });
    } catch {
      f = null;
    }
    if (zone) formatters.set(key, f);
  }
  return f;
}

export function resolveHomeZone(homeIana: string | null | undefined): string {
  return homeIana || runtimeZone() || "UTC";
}

/** "HH:mm" (24-hour, British English) in `zone`; null when the zone cannot be used. */
export function formatClockTime(
  now: Date,
  zone: string | null | undefined,
): string | null {
  try {
    return formatterOf("time", zone)?.format(now) ?? null;
  } catch {
    return null;
  }
}

/** The runtime's short name of `zone` at `now` ("BST", "GMT+2"…); null when unknown. */
export function zoneShortName(now: Date, zone: string): string | null {
  try {
    const part = formatterOf("zone", zone)
      ?.formatToParts(now)
      .find((p) => p.type === "timeZoneName");
    return part?.value ?? null;
  } catch {
    return null;
  }
}

/** The rows to show; empty when neither time can be formatted. */
export function clockRows(
  now: Date,
  props: Pick<TimezoneClockProps, "localIana" | "localAbbr" | "homeIana">,
): ClockRow[] {
  const localTime = formatClockTime(now, props.localIana);
  const homeZone = resolveHomeZone(props.homeIana);
  const homeTime = formatClockTime(now, homeZone);
  const rows: ClockRow[] = [];
  if (localTime !== null)
    rows.push({
      label: "Local",
      time: localTime,
      abbr: props.localAbbr || null,
    });
  if (homeTime !== null)
    rows.push({
      label: "Home",
      time: homeTime,
      abbr: zoneShortName(now, homeZone),
    });
  return rows;
}

/** Milliseconds from `now` to the next full minute (never 0, so a tick always moves on). */
export function msToNextMinute(now: Date): number {
  const ms = MINUTE_MS - (now.getTime() % MINUTE_MS);
  return ms === 0 ? MINUTE_MS : ms;
}

/** Small clock of local and home time; re-renders on each full minute. */
export function TimezoneClock({
  localIana,
  localAbbr,
  homeIana,
  lightMode = false,
  onTint = false,
  align = "end",
}: TimezoneClockProps) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    let interval: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      setNow(new Date());
      interval = setInterval(() => setNow(new Date()), MINUTE_MS);
    }, msToNextMinute(new Date()));
    return () => {
      clearTimeout(first);
      if (interval) clearInterval(interval);
    };
  }, []);

  const rows = clockRows(now, { localIana, localAbbr, homeIana });
  if (rows.length === 0) return null;
  const muted = onTint ? "" : lightMode ? "text-slate-500" : "text-slate-400";
  const strong = onTint ? "" : lightMode ? "text-slate-900" : "text-white";
  return (
    <div
      data-testid="timezone-clock"
      className={`flex flex-col gap-0.5 text-xs ${align === "start" ? "items-start" : "items-end"}`}
    >
      {rows.map((row) => (
        <div key={row.label} className="flex items-baseline gap-1.5">
          <span className={muted}>{row.label}</span>
          <span className={`font-mono font-semibold ${strong}`}>
            {row.time}
          </span>
          {row.abbr && <span className={muted}>{row.abbr}</span>}
        </div>
      ))}
    </div>
  );
}

export default TimezoneClock;
