import { describe, expect, it } from "vitest";
import { searchCities, type CityRecord } from "../places";
import { navigationLink } from "../maps/navigation";
import { moveSection, planNoteMove } from "./notesOrder";
import { navigationTarget } from "./schedule";
import type { Row } from "./vocabulary";

const city = (name: string, iso2: string, pop: number): CityRecord => ({
  city: name,
  country: iso2,
  iso2,
  iso3: iso2,
  pop,
  timezone: "UTC",
});

describe("city search", () => {
  const data = [
    city("Parisville", "US", 900_000_000),
    city("Paris", "US", 25_000),
    city("Paris", "FR", 2_100_000),
    city("Paris", "FR", 10),
    city("Pärnu", "EE", 40_000),
    city("Lyon", "FR", 500_000),
    ...Array.from({ length: 12 }, (_, i) => city(`Pa${i}`, "GB", i)),
  ];
  it("puts exact names first, then population, one per name and country, at most eight", () => {
    const hits = searchCities(data, " PARIS ");
    expect(hits.map((h) => `${h.name}|${h.iso2}`)).toEqual([
      "Paris|FR",
      "Paris|US",
      "Parisville|US",
    ]);
    expect(searchCities(data, "pa")).toHaveLength(8);
    expect(searchCities(data, "p")).toEqual([]);
  });
  it("ignores diacritics on both sides", () => {
    expect(searchCities(data, "parn").map((h) => h.name)).toEqual(["Pärnu"]);
    expect(searchCities(data, "PÄR").map((h) => h.name)).toContain("Pärnu");
  });
});

const note = (id: string, section: string, sort_order?: number): Row => ({
  id,
  section,
  sort_order,
});

describe("dragging notes and sections", () => {
  const notes = [
    note("a", "stage", 0),
    note("b", "stage", 1),
    note("c", "stage", 2),
    note("x", "catering", 0),
    note("y", "catering", 1),
  ];
  const cases: Array<
    [string, string, { section: string; noteId?: string }, unknown]
  > = [
    [
      "a note dropped on a later note of its section takes its place",
      "a",
      { section: "stage", noteId: "c" },
      [
        { id: "b", patch: { sort_order: 0 } },
        { id: "c", patch: { sort_order: 1 } },
        { id: "a", patch: { sort_order: 2 } },
      ],
    ],
    [
      "a note dropped on an earlier note goes before it",
      "c",
      { section: "stage", noteId: "a" },
      [
        { id: "c", patch: { sort_order: 0 } },
        { id: "a", patch: { sort_order: 1 } },
        { id: "b", patch: { sort_order: 2 } },
      ],
    ],
    [
      "a note dropped on another section's note takes that position there",
      "b",
      { section: "catering", noteId: "y" },
      [
        { id: "b", patch: { section: "catering", sort_order: 1 } },
        { id: "y", patch: { sort_order: 2 } },
      ],
    ],
    [
      "a note dropped on a section's area goes to its end",
      "a",
      { section: "catering" },
      [{ id: "a", patch: { section: "catering", sort_order: 2 } }],
    ],
    [
      "a note dropped on itself writes nothing",
      "a",
      { section: "stage", noteId: "a" },
      [],
    ],
  ];
  it.each(cases)("%s", (_name, dragged, target, writes) => {
    expect(planNoteMove(notes, dragged, target)).toEqual(writes);
  });
  it("numbers notes without a stored order", () => {
    const bare = [note("p", "general"), note("q", "general")];
    expect(
      planNoteMove(bare, "q", { section: "general", noteId: "p" }),
    ).toEqual([
      { id: "q", patch: { sort_order: 0 } },
      { id: "p", patch: { sort_order: 1 } },
    ]);
  });
  it("moves a section header to the place of the one it is dropped on", () => {
    const order = ["stage", "production", "catering", "general"];
    expect(moveSection(order, "stage", "catering")).toEqual([
      "production",
      "catering",
      "stage",
      "general",
    ]);
    expect(moveSection(order, "general", "production")).toEqual([
      "stage",
      "general",
      "production",
      "catering",
    ]);
    expect(moveSection(order, "stage", "unknown")).toEqual(order);
  });
});

describe("navigation targets and links", () => {
  const travel: Row[] = [
    {
      id: "t1",
      linked_schedule_item_id: "s1",
      destination_name: "Arena",
      destination_address: "1 Arena Way, Leeds",
    },
    { id: "t2", departure_time: "09:00:00", destination_name: "Hotel Nine" },
  ];
  it("leads a travel item to its leg's destination, a pick-up to its address, others nowhere", () => {
    expect(
      navigationTarget({ id: "s1", item_type: "travel" }, travel),
    ).toMatchObject({ address: "1 Arena Way, Leeds", label: "Arena" });
    expect(
      navigationTarget(
        { id: "s2", item_type: "travel", start_time: "09:00" },
        travel,
      ),
    ).toMatchObject({ address: "Hotel Nine", label: "Hotel Nine" });
    expect(
      navigationTarget(
        {
          id: "s3",
          item_type: "bus_pickup",
          title: "",
          pickup_address: " 5 Main St ",
        },
        travel,
      ),
    ).toEqual({ address: "5 Main St", label: "5 Main St" });
    expect(
      navigationTarget(
        { id: "s4", item_type: "doors", pickup_address: "x" },
        travel,
      ),
    ).toBeNull();
  });
  it("encodes the address, and puts coordinates where an app needs them", () => {
    const target = { address: "1 Arena Way, Leeds & Co", label: "Arena" };
    expect(navigationLink("google", target, null)).toBe(
      "https://www.google.com/maps/search/?api=1&query=1%20Arena%20Way%2C%20Leeds%20%26%20Co",
    );
    expect(navigationLink("waze", target, null)).toContain("&navigate=yes");
    expect(
      navigationLink("tomtom", target, { latitude: 53.8, longitude: -1.55 }),
    ).toBe(
      "tomtomgo://x-callback-url/navigate?destination=53.8,-1.55&name=Arena",
    );
    expect(
      navigationLink("uber", target, { latitude: 1, longitude: 2 }),
    ).toContain("dropoff[latitude]=1&dropoff[longitude]=2");
  });
});
