import { describe, expect, it } from "vitest";
import {
  capacityLine,
  matchesSearch,
  placeLine,
  prefillFrom,
  proposalChanges,
  proposedData,
  safeFileName,
  safeHref,
  VENUE_FIELDS,
  websiteHref,
} from "./venueFields";

describe("venue links", () => {
  it.each([
    ["https://hall.example/spec.pdf", "https://hall.example/spec.pdf"],
    ["http://hall.example", "http://hall.example/"],
    ["javascript:alert(1)", null],
    ["data:text/html,<b>x</b>", null],
    ["vbscript:msgbox", null],
    ["hall.example", null],
    ["", null],
  ])("safeHref(%j) is %j", (value, href) => {
    expect(safeHref(value)).toBe(href);
  });

  it.each([
    ["hall.example", "https://hall.example/"],
    ["http://hall.example", "http://hall.example/"],
    ["javascript:alert(1)", null],
    ["", null],
  ])("websiteHref(%j) is %j", (value, href) => {
    expect(websiteHref(value)).toBe(href);
  });
});

describe("directory rules", () => {
  const hall = {
    name: "Brudenell Social Club",
    city: "Leeds",
    country: "GB",
    region: "Yorkshire",
    venue_type: "club",
  };
  it.each([
    ["gb", true],
    ["  LEEDS ", true],
    ["social", true],
    ["york", true],
    ["club", true],
    ["manchester", false],
  ])("search %j matches: %s", (q, hit) => {
    expect(matchesSearch(hall, q)).toBe(hit);
  });

  it("reads the place and capacity lines from the fields present", () => {
    expect(placeLine({ city: "Leeds", region: "", country: "GB" })).toBe(
      "Leeds · GB",
    );
    expect(capacityLine({ capacity: 1200, cap_band: "1,000–2,500" })).toBe(
      `${(1200).toLocaleString()} · 1,000–2,500`,
    );
    expect(capacityLine({ capacity: null, cap_band: "100–400" })).toBe(
      "100–400",
    );
    expect(capacityLine({})).toBe("");
  });

  it("proposes every non-blank venue field, never the submitter's own fields, and re-sends prefilled ones", () => {
    const form = {
      ...prefillFrom({
        name: "Hall",
        city: "Leeds",
        capacity: 300,
        curfew: null,
      }),
      phone: "  ",
      __submitter_email: "a@b.c",
    };
    expect(proposedData(form)).toEqual({
      name: "Hall",
      city: "Leeds",
      capacity: "300",
    });
    expect(VENUE_FIELDS).not.toContain("__submitter_email");
    expect(VENUE_FIELDS).toHaveLength(31);
  });

  it("lists only differing fields of an edit proposal, and all fields for new or removed venues", () => {
    const venue = { name: "Hall", city: "Leeds", phone: "1" };
    expect(
      proposalChanges(
        { name: "Hall ", city: "Leeds", phone: "2" },
        venue,
        "edit_proposal",
      ),
    ).toEqual([{ field: "phone", from: "1", to: "2" }]);
    expect(
      proposalChanges(
        { name: "Hall", curfew: "23:00" },
        venue,
        "edit_proposal",
      ),
    ).toEqual([{ field: "curfew", from: null, to: "23:00" }]);
    expect(
      proposalChanges({ name: "Hall", city: " " }, null, "edit_proposal"),
    ).toEqual([{ field: "name", from: null, to: "Hall" }]);
    expect(proposalChanges({ name: "Hall" }, venue, "edit_proposal")).toEqual(
      [],
    );
  });

  it("stores a file under a name without blanks or accents", () => {
    expect(safeFileName("Tech spec – Bühne 2.pdf", "venue-spec")).toBe(
      "Tech_spec_B_hne_2.pdf",
    );
    expect(safeFileName("", "venue-spec")).toBe("venue-spec");
  });
});
