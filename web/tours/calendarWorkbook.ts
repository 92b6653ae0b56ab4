/** The calendar's spreadsheet export: one "Calendar" sheet of tour dates. */
import ExcelJS from "exceljs";
import type { CalendarEntry } from "./calendarEntries";

const WEEKDAY = new Intl.DateTimeFormat("en-GB", { weekday: "short" });

/** Tour-date entries of the range, artists and day types (none selected = every type), by date. */
export function exportRows(
  entries: readonly CalendarEntry[],
  from: string,
  to: string,
  artists: ReadonlySet<string>,
  dayTypes: ReadonlySet<string>,
): CalendarEntry[] {
  return entries
    .filter(
      (e) =>
        !e.personal &&
        e.date >= from &&
        e.date <= to &&
        artists.has(e.artistId) &&
        (dayTypes.size === 0 || dayTypes.has(e.dayType)),
    )
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

export async function calendarWorkbook(
  rows: readonly CalendarEntry[],
): Promise<ArrayBuffer> {
  const wb = new ExcelJS.Workbook();
  wb.creator = "Quelvar Suite";
  const ws = wb.addWorksheet("Calendar");
  ws.columns = [
    { header: "Day", key: "day", width: 6 },
    { header: "Date", key: "date", width: 12 },
    { header: "Artist", key: "artist", width: 22 },
    { header: "Tour", key: "tour", width: 28 },
    { header: "Venue", key: "venue", width: 32 },
    { header: "City, Country", key: "place", width: 32 },
  ];
  const header = ws.getRow(1);
  header.height = 20;
  header.eachCell((cell) => {
    cell.font = { bold: true, color: { argb: "FFFFFFFF" } };
    cell.fill = {
      type: "pattern",
      pattern: "solid",
      fgColor: { argb: "FF1F2933" },
    };
    cell.alignment = { vertical: "middle" };
  });
  rows.forEach((e, i) => {
    const [y, m, d] = e.date.split("-").map(Number);
    const row = ws.addRow({
      day: WEEKDAY.format(new Date(y!, m! - 1, d!)),
      date: e.date,
      artist: e.artistName,
      tour: e.tourName,
      venue: e.dayTitle,
      place: [e.city, e.country].filter(Boolean).join(", "),
    });
    if (i % 2 === 1)
      row.eachCell({ includeEmpty: true }, (cell) => {
        cell.fill = {
          type: "pattern",
          pattern: "solid",
          fgColor: { argb: "FFF5F6F8" },
        };
      });
  });
  return (await wb.xlsx.writeBuffer()) as ArrayBuffer;
}
