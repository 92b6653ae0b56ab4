/** The bookings as a workbook (travel and accommodation sheets) and as a landscape PDF. */
import { jsPDF } from "jspdf";
import autoTable from "jspdf-autotable";
import type ExcelJS from "exceljs";
import { groupBookingsByDate, showTime, transportLabel } from "./bookings";
import type { Row } from "./model";

type Passenger = { name?: string; passport_scan_url?: string };
const passengersOf = (b: Row): Passenger[] =>
  Array.isArray(b.passengers) && b.passengers.length
    ? (b.passengers as Passenger[])
    : [{ name: "—" }];
const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export const writtenDate = (d: string) =>
  new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
    day: "numeric",
    month: "long",
    year: "numeric",
  });

export const bookingsFileName = (tour: Row, ext: string) =>
  `${text(tour.artist_name) || "Bookings"} - ${text(tour.name) || "Tour"} Bookings.${ext}`;

const C = {
  primary: "FF1E293B",
  header: "FFF1F5F9",
  headerFont: "FF334155",
  group: "FF1E293B",
  groupFont: "FFFFFFFF",
  text: "FF1E293B",
  muted: "FF64748B",
  white: "FFFFFFFF",
  border: "FFE2E8F0",
  light: "FFF8FAFC",
};
const fill = (argb: string): ExcelJS.Fill => ({
  type: "pattern",
  pattern: "solid",
  fgColor: { argb },
});
const thin = { style: "thin" as const, color: { argb: C.border } };

function travelRows(b: Row): string[][] {
  const flight = b.booking_type === "flight";
  return passengersOf(b).map((p, i) => {
    const first = i === 0;
    const type = first
      ? flight
        ? "Flight"
        : (transportLabel(b.transport_type) ??
          (text(b.transport_type) || "Transport"))
      : "";
    if (flight)
      return [
        text(p.name),
        type,
        `${showTime(b.departure_time)} ${text(b.departure_airport)}`.trim(),
        `${showTime(b.arrival_time)} ${text(b.arrival_airport)}`.trim(),
        text(b.airline_name),
        text(b.flight_number),
        first ? text(b.booking_reference) : "",
        text(b.baggage_allowance),
        first ? text(b.notes) : "",
      ];
    return [
      text(p.name),
      type,
      first ? text(b.pickup_location) : "",
      first ? text(b.dropoff_location) : "",
      first ? text(b.transport_provider) : "",
      "",
      first ? text(b.booking_reference) : "",
      first ? text(b.vehicle_details) : "",
      first ? text(b.notes) : "",
    ];
  });
}

function hotelRows(b: Row): string[][] {
  return passengersOf(b).map((p, i) => {
    const first = i === 0;
    return [
      text(p.name),
      first ? text(b.property_name) : "",
      first ? text(b.hotel_address) : "",
      first ? text(b.hotel_phone) : "",
      text(b.check_in_date),
      text(b.check_out_date),
      first ? text(b.number_of_rooms ?? 1) : "",
      first ? text(b.booking_reference) : "",
      first ? text(b.notes) : "",
    ];
  });
}

/** The documents' date choice: only these dates' groups (all dates when absent). */
type ChosenDates = ReadonlySet<string> | undefined;

/** The workbook's bytes. */
export async function bookingsWorkbook(
  bookings: Row[],
  tour: Row,
  dates?: ChosenDates,
): Promise<ArrayBuffer> {
  const { default: Excel } = await import("exceljs");
  const wb = new Excel.Workbook();
  wb.creator = "Quelvar Suite";
  const sheet = (
    name: string,
    title: string,
    widths: number[],
    headers: string[],
    list: Row[],
    rowsOf: (b: Row) => string[][],
  ) => {
    if (list.length === 0) return;
    const ws = wb.addWorksheet(name);
    ws.columns = widths.map((width) => ({ width }));
    ws.mergeCells("A1:I1");
    const a1 = ws.getCell("A1");
    a1.value = text(tour.artist_name) || "Artist";
    a1.font = { bold: true, size: 18, color: { argb: C.white } };
    a1.fill = fill(C.primary);
    ws.getRow(1).height = 35;
    ws.mergeCells("A2:I2");
    const a2 = ws.getCell("A2");
    a2.value = `${text(tour.name) || "Tour"} — ${title}`;
    a2.font = { size: 12, color: { argb: C.muted } };
    a2.fill = fill(C.light);
    ws.getRow(2).height = 26;
    let r = 4;
    for (const g of groupBookingsByDate(list, dates)) {
      ws.mergeCells(`A${r}:I${r}`);
      const cell = ws.getCell(`A${r}`);
      cell.value = g.date === "unassigned" ? "No Date" : writtenDate(g.date);
      cell.font = { bold: true, size: 11, color: { argb: C.groupFont } };
      cell.fill = fill(C.group);
      cell.alignment = { horizontal: "center", vertical: "middle" };
      ws.getRow(r).height = 30;
      r += 1;
      const head = ws.getRow(r);
      head.values = headers;
      head.height = 24;
      head.eachCell((c) => {
        c.font = { bold: true, size: 9, color: { argb: C.headerFont } };
        c.fill = fill(C.header);
        c.border = {
          top: thin,
          left: thin,
          right: thin,
          bottom: { style: "medium", color: { argb: C.primary } },
        };
      });
      r += 1;
      for (const b of g.bookings)
        for (const values of rowsOf(b)) {
          const row = ws.getRow(r);
          row.values = values;
          row.eachCell({ includeEmpty: true }, (c, col) => {
            if (col > 9) return;
            c.font = { size: 10, bold: col === 1, color: { argb: C.text } };
            c.border = { top: thin, left: thin, right: thin, bottom: thin };
            if (r % 2 === 0) c.fill = fill(C.light);
          });
          r += 1;
        }
      r += 1;
    }
  };
  sheet(
    "Travel",
    "Travel",
    [24, 14, 18, 18, 18, 14, 16, 18, 28],
    [
      "NAME",
      "TYPE",
      "DEPARTS",
      "ARRIVES",
      "PROVIDER",
      "FLIGHT NO",
      "BOOKING REF",
      "BAGGAGE",
      "NOTES",
    ],
    bookings.filter((b) => b.booking_type !== "hotel"),
    travelRows,
  );
  sheet(
    "Accommodation",
    "Accommodation",
    [24, 22, 30, 16, 14, 14, 8, 16, 28],
    [
      "NAME",
      "HOTEL",
      "ADDRESS",
      "PHONE",
      "CHECK IN",
      "CHECK OUT",
      "ROOMS",
      "BOOKING REF",
      "NOTES",
    ],
    bookings.filter((b) => b.booking_type === "hotel"),
    hotelRows,
  );
  return wb.xlsx.writeBuffer();
}

/** The landscape PDF: Flights, Hotels, Transport; a page per date group of each. */
export function bookingsPdf(
  bookings: Row[],
  tour: Row,
  dates?: ChosenDates,
): jsPDF {
  const doc = new jsPDF({ orientation: "landscape", unit: "mm", format: "a4" });
  const w = doc.internal.pageSize.getWidth();
  const h = doc.internal.pageSize.getHeight();
  const sections: [string, Row[], string[], (b: Row) => string[][]][] = [
    [
      "Flights",
      bookings.filter((b) => b.booking_type === "flight"),
      [
        "NAME",
        "PASSPORT",
        "DEPARTS",
        "ARRIVES",
        "AIRLINE",
        "FLIGHT NO",
        "BAGGAGE",
        "BOOKING REF",
        "NOTES",
      ],
      (b) =>
        passengersOf(b).map((p, i) => [
          text(p.name),
          p.passport_scan_url ? "Yes" : "",
          `${showTime(b.departure_time)} ${text(b.departure_airport)}`.trim(),
          `${showTime(b.arrival_time)} ${text(b.arrival_airport)}`.trim(),
          text(b.airline_name),
          text(b.flight_number),
          text(b.baggage_allowance),
          i === 0 ? text(b.booking_reference) : "",
          i === 0 ? text(b.notes) : "",
        ]),
    ],
    [
      "Hotels",
      bookings.filter((b) => b.booking_type === "hotel"),
      [
        "NAME",
        "HOTEL",
        "ADDRESS",
        "PHONE",
        "CHECK IN",
        "CHECK OUT",
        "ROOMS",
        "BOOKING REF",
        "NOTES",
      ],
      hotelRows,
    ],
    [
      "Transport",
      bookings.filter((b) => b.booking_type === "transport"),
      [
        "NAME",
        "TYPE",
        "PROVIDER",
        "PICKUP",
        "DROPOFF",
        "TIME",
        "VEHICLE",
        "BOOKING REF",
        "NOTES",
      ],
      (b) =>
        passengersOf(b).map((p, i) =>
          i === 0
            ? [
                text(p.name),
                transportLabel(b.transport_type) ?? text(b.transport_type),
                text(b.transport_provider),
                text(b.pickup_location),
                text(b.dropoff_location),
                showTime(b.pickup_time),
                text(b.vehicle_details),
                text(b.booking_reference),
                text(b.notes),
              ]
            : [text(p.name), "", "", "", "", "", "", "", ""],
        ),
    ],
  ];
  let first = true;
  for (const [section, list, head, rowsOf] of sections)
    for (const g of groupBookingsByDate(list, dates)) {
      if (!first) doc.addPage();
      first = false;
      doc.setFillColor(30, 41, 59);
      doc.rect(0, 0, w, 32, "F");
      doc.setTextColor(255, 255, 255);
      doc.setFont("helvetica", "bold");
      doc.setFontSize(16);
      doc.text(text(tour.artist_name) || "Artist", w / 2, 12, {
        align: "center",
      });
      doc.setFont("helvetica", "normal");
      doc.setFontSize(11);
      doc.text(text(tour.name) || "Tour", w / 2, 20, { align: "center" });
      doc.setFontSize(10);
      doc.setTextColor(203, 213, 225);
      doc.text(
        g.date === "unassigned"
          ? "No Date Assigned"
          : `${writtenDate(g.date)} — ${section}`,
        w / 2,
        27,
        { align: "center" },
      );
      autoTable(doc, {
        startY: 37,
        theme: "grid",
        head: [head],
        body: g.bookings.flatMap(rowsOf),
        styles: {
          fontSize: 8.5,
          cellPadding: 2.5,
          lineColor: [226, 232, 240],
          lineWidth: 0.25,
          textColor: [30, 41, 59],
        },
        headStyles: {
          fillColor: [241, 245, 249],
          textColor: [51, 65, 85],
          fontStyle: "bold",
          fontSize: 8,
        },
        alternateRowStyles: { fillColor: [248, 250, 252] },
        columnStyles: { 0: { fontStyle: "bold", cellWidth: 30 } },
        margin: { bottom: 14 },
      });
    }
  const pages = doc.getNumberOfPages();
  for (let p = 1; p <= pages; p += 1) {
    doc.setPage(p);
    doc.setFontSize(7);
    doc.setTextColor(160, 174, 192);
    doc.text("Exported from Quelvar Suite", w / 2, h - 6, { align: "center" });
  }
  return doc;
}
