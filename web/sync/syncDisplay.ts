/** Pure texts of the sync status display. */
import { plural } from "./queueRules";
import type { FullSyncProgress, SyncQueueEntry, SyncStatus } from "./types";

export type PillTone = "red" | "amber" | "blue" | "slate";

export interface Pill {
  text: string;
  tone: PillTone;
  spinning: boolean;
}

/** The indicator's pill, or null when there is nothing to show. */
export function pillFor(status: SyncStatus, reachable: boolean): Pill | null {
  const { failed, pending, syncing } = status;
  if (failed > 0) {
    return {
      text: `${failed} sync ${plural(failed, "failure", "failures")}`,
      tone: "red",
      spinning: false,
    };
  }
  if (!reachable) {
    return {
      text: pending > 0 ? `Offline · ${pending} queued` : "Offline",
      tone: "amber",
      spinning: false,
    };
  }
  if (syncing) {
    return {
      text: pending > 0 ? `Syncing (${pending})` : "Syncing…",
      tone: "blue",
      spinning: true,
    };
  }
  if (pending > 0)
    return { text: `${pending} queued`, tone: "slate", spinning: false };
  return null;
}

export interface Banner {
  text: string;
  tone: "blue" | "amber" | "red";
}

/** The bottom-left banner, or null when hidden. */
export function bannerFor(
  status: SyncStatus,
  online: boolean,
  progress: FullSyncProgress,
): Banner | null {
  if (progress.inProgress) {
    const pct =
      progress.total > 0
        ? Math.round((progress.completed / progress.total) * 100)
        : 0;
    return {
      text: `Preparing offline data... ${pct}% ${progress.current}`,
      tone: "blue",
    };
  }
  if (status.failed <= 0) return null;
  const n = status.pending;
  if (!online) {
    return {
      text:
        n > 0
          ? `Offline — ${n} ${plural(n, "change", "changes")} pending`
          : "Offline",
      tone: "amber",
    };
  }
  if (status.syncing && n > 0) {
    return {
      text: `Syncing ${n} ${plural(n, "change", "changes")}...`,
      tone: "blue",
    };
  }
  return {
    text: `${status.failed} failed to sync — click for options`,
    tone: "red",
  };
}

export function formatAge(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s}s ago`;
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  return `${Math.floor(s / 86400)}d ago`;
}

const STATUS_RANK: Record<string, number> = {
  pending: 0,
  failed: 1,
  conflicted: 2,
};

/** Popover rows: pending first, then failed, conflicted, anything else; each by time. */
export function popoverEntries(entries: SyncQueueEntry[]): SyncQueueEntry[] {
  return [...entries]
    .sort((a, b) =>
      a.timestamp < b.timestamp ? -1 : a.timestamp > b.timestamp ? 1 : 0,
    )
    .sort(
      (a, b) => (STATUS_RANK[a.status] ?? 3) - (STATUS_RANK[b.status] ?? 3),
    );
}

export function popoverSummary(entries: SyncQueueEntry[]): string {
  if (entries.length === 0) return "Nothing waiting to send.";
  const count = (s: string) => entries.filter((e) => e.status === s).length;
  return `${count("pending")} pending · ${count("failed")} failed · ${count("conflicted")} conflicted`;
}

export function shortError(text: string | null | undefined): string {
  if (!text) return "";
  return text.length > 180 ? `${text.slice(0, 180)}…` : text;
}
