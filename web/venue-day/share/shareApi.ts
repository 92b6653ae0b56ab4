// Day-sheet share links through the server: list, create and revoke for tour admins, and the
// recipient's read of what a link shows.
import { edgeFunctions } from "../../sync";
import type { ListedShare } from "../../kit";
import type { SectionKey } from "../travel/daySheet";

export const SHARE_SECTIONS: {
  key: SectionKey;
  label: string;
  help: string;
}[] = [
  {
    key: "include_schedule",
    label: "Schedule",
    help: 'Times, activities, descriptions. Items not marked "everyone" stay private.',
  },
  {
    key: "include_notes",
    label: "Notes",
    help: "Free-text notes for the day.",
  },
  {
    key: "include_venue",
    label: "Venue info",
    help: "Address, phone, wifi, parking, etc.",
  },
  {
    key: "include_travel",
    label: "Travel",
    help: "Flights, trains, buses, refs, times.",
  },
  {
    key: "include_accommodation",
    label: "Accommodation",
    help: "Hotel, check-in/out, refs.",
  },
  {
    key: "include_contacts",
    label: "Contacts",
    help: "Promoter, venue, etc. — phone & email.",
  },
  {
    key: "include_guests",
    label: "Guest list",
    help: "Confirmed guests + pass types.",
  },
];

export interface DaySheetShare extends ListedShare {
  share_options: Partial<Record<SectionKey, boolean>>;
  day_count: number;
}

/** A failed call: the answer's own `error`, else "HTTP <status>", and the status. */
export class ShareCallError extends Error {
  constructor(
    message: string,
    readonly status: number | null,
  ) {
    super(message);
  }
}

type Call = (
  body: Record<string, unknown>,
) => ReturnType<typeof edgeFunctions.shareDaysheetToken>;

async function call(fn: Call, body: Record<string, unknown>) {
  const { data, error } = await fn(body);
  if (!error) return (data ?? {}) as Record<string, unknown>;
  const status =
    (error.context as { status?: number } | undefined)?.status ?? null;
  const answer = error.bodyJson as { error?: unknown } | undefined;
  throw new ShareCallError(
    typeof answer?.error === "string" && answer.error
      ? answer.error
      : status
        ? `HTTP ${status}`
        : error.message,
    status,
  );
}

export const shareCall = (body: Record<string, unknown>) =>
  call(edgeFunctions.shareDaysheetToken, body);

/** What a link shows; a 401 means the link wants its password. */
export const openShare = (token: string, password: string) =>
  call(edgeFunctions.openDaysheetShare, {
    token,
    password: password || undefined,
  });
