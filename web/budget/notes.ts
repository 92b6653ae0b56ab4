// Line notes: how a line is named in the note dialog and the plain-text e-mail that tells the
// tour's creator about a new note.
import type { LineType } from "../money";

const text = (v: unknown) => (typeof v === "string" ? v : "");

/** "Jan 1" of a "YYYY-MM-DD" date, the same in every time zone. */
function monthDay(value: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text(value));
  if (!m) return "";
  return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3])).toLocaleDateString(
    "en-US",
    { timeZone: "UTC", month: "short", day: "numeric" },
  );
}

export function noteLineDescription(
  type: LineType,
  line: Record<string, unknown>,
): string {
  switch (type) {
    case "salary":
      return line.role
        ? `${text(line.crew_name)} - ${text(line.role)}`
        : text(line.crew_name);
    case "accommodation":
      return `${monthDay(line.date)} - ${text(line.hotel_name) || text(line.location)}`;
    default:
      return text(line.description);
  }
}

/**
 * The notification's subject and plain-text body. The link is the configured web address of the
 * app, not the page's own origin, so that it opens from a mail client.
 */
export function noteEmail(a: {
  author: string;
  tourName: string;
  tourId: string;
  description: string;
  lineType: string;
  note: string;
  baseUrl: string;
}) {
  return {
    subject: `New comment on ${a.tourName} budget`,
    body:
      `${a.author} added a comment to the budget for ${a.tourName}:\n\n` +
      `Budget Line: ${a.description || a.lineType}\n` +
      `Comment: "${a.note}"\n\n` +
      `View the budget at: ${a.baseUrl}/tour-budget?id=${encodeURIComponent(a.tourId)}`,
  };
}
