import { describe, expect, it } from "vitest";
import { venueDocuments } from "./directoryMatch";

describe("a directory entry's documents", () => {
  it.each([
    ["no entry", null, []],
    ["nothing shared", { tech_specs_url: " ", spec_pdf_urls: null }, []],
    [
      "the tech spec first, then the shared PDFs, unnamed ones numbered, those without an address skipped; another account's marked",
      {
        tech_specs_url: "https://venue.example/spec.pdf",
        spec_pdf_urls: [
          {
            url: "https://b/venue-specs/e/1-rig.pdf",
            filename: "rig.pdf",
            uploaded_by: "me",
          },
          { url: "", filename: "lost.pdf" },
          {
            url: "https://b/venue-specs/e/2-x.pdf",
            filename: " ",
            uploaded_by: "them",
          },
          { url: "https://b/venue-specs/e/3-old.pdf", filename: "old.pdf" },
        ],
      },
      [
        ["Venue tech spec (PDF)", true, false],
        ["rig.pdf", false, false],
        ["Venue spec 3", false, true],
        ["old.pdf", false, false],
      ],
    ],
  ])("%s", (_, entry, expected) => {
    expect(
      venueDocuments(entry as never, "me").map((d) => [
        d.name,
        d.outside,
        d.byOther,
      ]),
    ).toEqual(expected);
  });
});
