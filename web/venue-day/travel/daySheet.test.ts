// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  ALL_SECTIONS,
  buildDaySheetHtml,
  daySheetFileName,
  deriveCityCountry,
  parseAddress,
  type SheetInput,
} from "./daySheet";
import { pagesFor } from "./daySheetPdf";

const base = (over: Partial<SheetInput> = {}): SheetInput => ({
  tour: { name: "World Tour", artist_name: "The Band" },
  date: { id: "d1", date: "2025-05-02", name: "Arena", day_type: "show_day" },
  schedule: [],
  notes: [],
  contacts: [],
  stays: [],
  travel: [],
  guests: [],
  venueDetails: [],
  include: ALL_SECTIONS,
  productUrl: "https://quelvar.local",
  ...over,
});

describe("addresses", () => {
  it.each([
    ["Hauptstrasse 5, 10115 Berlin, Germany", "Berlin", "Germany"],
    ["1 Main St, 2000, Australia", "1 Main St", "Australia"],
    ["2000, Australia", "", "Australia"],
    ["Somewhere 75001 Paris", "Paris", ""],
    ["Old Road, Leeds, UK", "Leeds", "UK"],
    // Ending in a postcode: no country part, the town is read from beside the postcode.
    ["85 Jamestown Road, London NW1 7DB", "London", ""],
    ["Unter den Linden 77, 10117 Berlin", "Berlin", ""],
    ["Rue de Rivoli 1, Paris 75001", "Paris", ""],
    ["20 W 34th St, New York, NY 10118", "New York", ""],
    ["1 Main St, 2000", "", ""],
  ])("%s", (address, city, country) => {
    expect(parseAddress(address)).toEqual({ city, country });
  });

  it("falls back to the stay, then the date's own city and country code", () => {
    expect(
      deriveCityCountry(
        { city: "TBC", country: "de" },
        [{ address: "" }],
        [{ address: "Ring 1, 80331 München, Deutschland" }],
      ),
    ).toEqual({ city: "München", country: "Deutschland" });
    // A hotel whose address has no country: its town, and the date's own country.
    expect(
      deriveCityCountry(
        { city: "London", country: "GB" },
        [],
        [{ address: "85 Jamestown Road, London NW1 7DB" }],
      ),
    ).toEqual({ city: "London", country: "United Kingdom" });
    expect(deriveCityCountry({ city: "TBC", country: "nl" }, [], [])).toEqual({
      city: "",
      country: "Netherlands",
    });
    expect(deriveCityCountry({ city: "Oslo", country: "Xy" }, [], [])).toEqual({
      city: "Oslo",
      country: "Xy",
    });
  });
});

describe("file names", () => {
  it("replaces characters a file system refuses", () => {
    expect(
      daySheetFileName({ name: "AC/DC: Live?", date: "2025-05-02" }, {}),
    ).toBe("AC-DC- Live- - 2025-05-02.pdf");
    expect(daySheetFileName({ name: "", date: "" }, {}, "2025-01-01")).toBe(
      "Artist - Tour - 2025-01-01.pdf",
    );
  });
});

describe("buildDaySheetHtml", () => {
  it("orders the schedule by day and time with separators, and leaves out private items", () => {
    const html = buildDaySheetHtml(
      base({
        schedule: [
          { title: "Doors", start_time: "19:00:00", date_offset: "day_of" },
          { title: "Secret", start_time: "18:00", visibility_mode: "selected" },
          { title: "Drive", start_time: "22:00", date_offset: "day_before" },
          { title: "Soundcheck", start_time: "16:00", end_time: "17:00" },
        ],
      }),
    );
    expect(html).not.toContain("Secret");
    const order = [
      "Day before",
      "Drive",
      "Show day",
      "16:00 – 17:00",
      "Doors",
    ].map((w) => html.indexOf(w));
    expect(order.every((p) => p >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });

  it("escapes inserted text and sanitises note HTML", () => {
    const html = buildDaySheetHtml(
      base({
        date: { name: `<b onclick="x">"Q"</b>`, date: "2025-05-02" },
        notes: [
          {
            section: "green_room",
            content:
              '<p onclick="steal()">Towels<script>alert(1)</script><a href="javascript:alert(2)">x</a><iframe src="//e"></iframe></p>',
          },
        ],
      }),
    );
    expect(html).toContain("&lt;b onclick=&quot;x&quot;&gt;");
    expect(html).toContain("Towels");
    expect(html).toContain("green room");
    const notes = html.slice(html.indexOf("<ul>"), html.indexOf("</ul>"));
    expect(notes).toContain("Towels");
    for (const bad of ["<script", "onclick", "javascript:", "<iframe"])
      expect(notes).not.toContain(bad);
  });

  it("prints stay dates only when a stay has them, and confirmed guests only", () => {
    const html = buildDaySheetHtml(
      base({
        stays: [
          {
            property_name: "Hotel A",
            check_in_date: "2025-05-01",
            check_out_date: "2025-05-03",
            booking_reference: "HB-889",
          },
          { property_name: "Hotel B" },
        ],
        guests: [
          {
            guest_name: "Ann",
            status: "confirmed",
            plus_ones: 2,
            pass_type: "all_access",
          },
          { guest_name: "Bob", status: "pending" },
        ],
      }),
    );
    expect(html).toContain("Check-in: 2025-05-01 · Out: 2025-05-03");
    expect(html.match(/Check-in:/g)).toHaveLength(1);
    expect(html).toContain("Ref: HB-889");
    expect(html).toContain("Ann (+2)");
    expect(html).toContain("All Access");
    expect(html).not.toContain("Bob");
  });
});

it("pages a tall sheet", () => {
  expect([100, 285, 286, 600].map(pagesFor)).toEqual([1, 1, 2, 3]);
});
