import { describe, expect, it } from "vitest";
import {
  findNameClash,
  ownedArtists,
  renameFailureToast,
  rosterFigures,
  tileCaption,
} from "./artistRoster";
import { bankChangesFromForm, bankFormFromArtist } from "./bankForm";
import { contactSavePlan, newContactRow, type ContactRow } from "./contactPlan";
import { crewRecordFromForm, EMPTY_CREW_FORM } from "./crewForm";
import { inviteTarget, isArtistOwner, moduleLabel } from "./memberInvite";
import {
  editedItemChanges,
  formatOffset,
  groupItems,
  newItemRecord,
} from "./templateItems";
import {
  avoidsLine,
  EMPTY_VEHICLE_FORM,
  vehicleRecordFromForm,
  vehicleSummary,
} from "./vehicles";

describe("contact save plan", () => {
  const saved = (id: string, name: string): ContactRow => ({
    id,
    role: "Agent",
    name,
    email: "",
    phone: "",
  });

  it("deletes a removed saved contact first and renumbers the rest from 0 in screen order", () => {
    // On screen: B (saved), then a new row; A was removed.
    const rows = [
      saved("b", "B"),
      { ...newContactRow(1700000000000), name: "New" },
    ];
    const plan = contactSavePlan(rows, ["a"], "artist-1");
    expect(plan.deletes).toEqual(["a"]);
    expect(plan.writes).toEqual([
      {
        kind: "update",
        id: "b",
        fields: {
          artist_id: "artist-1",
          role: "Agent",
          name: "B",
          email: "",
          phone: "",
          sort_order: 0,
        },
      },
      {
        kind: "create",
        fields: {
          artist_id: "artist-1",
          role: "Other",
          name: "New",
          email: "",
          phone: "",
          sort_order: 1,
        },
      },
    ]);
  });

  it("never deletes a temporary row or a row that is still on screen, and deletes each id once", () => {
    const plan = contactSavePlan(
      [saved("b", "B")],
      ["new_1", "b", "a", "a"],
      "x",
    );
    expect(plan.deletes).toEqual(["a"]);
  });
});

describe("template item offsets", () => {
  it.each([
    ["-1", -1, "-1"],
    ["2", 2, "+2"],
    ["0", 0, "0"],
    ["abc", 0, "0"],
    ["", 0, "0"],
    [" 3 ", 3, "+3"],
  ])("typed %j is stored as %d and shown as %j", (typed, stored, shown) => {
    const record = newItemRecord("t1", "  Send rider  ", typed, 4);
    expect(record).toEqual({
      template_id: "t1",
      title: "Send rider",
      days_offset: stored,
      sort_order: 4,
    });
    expect(formatOffset(record.days_offset)).toBe(shown);
  });

  it("shows a missing offset as 0 and stores blank notes as null", () => {
    expect(formatOffset(undefined)).toBe("0");
    expect(formatOffset(null)).toBe("0");
    expect(editedItemChanges(" T ", "x", "   ")).toEqual({
      title: "T",
      notes: null,
      days_offset: 0,
    });
    expect(editedItemChanges("T", "-2", " n ")).toEqual({
      title: "T",
      notes: "n",
      days_offset: -2,
    });
  });

  it("groups items by template, ordered by sort_order", () => {
    const groups = groupItems([
      { id: "2", template_id: "a", sort_order: 1 },
      { id: "3", template_id: "b", sort_order: 0 },
      { id: "1", template_id: "a", sort_order: 0 },
    ]);
    expect(groups.get("a")!.map((i) => i.id)).toEqual(["1", "2"]);
    expect(groups.get("b")!.map((i) => i.id)).toEqual(["3"]);
  });
});

describe("vehicle summary line", () => {
  it.each([
    [
      {
        vehicle_type: "box_truck",
        height_m: 3.5,
        width_m: 2.4,
        length_m: 7.2,
        weight_t: 7.5,
        axles: 2,
        has_trailer: true,
      },
      "Box truck · 3.5m × 2.4m × 7.2m · 7.5t · 2 ax · + trailer",
    ],
    [{ vehicle_type: "van", height_m: 2.5, width_m: 2, length_m: null }, "Van"],
    [{ vehicle_type: "coach", weight_t: 18 }, "Coach · 18t"],
    [{ vehicle_type: "car", axles: 0, has_trailer: false }, "Car · 0 ax"],
    [{ vehicle_type: "spaceship" }, "Van"],
    [{}, "Van"],
  ])("%j → %s", (vehicle, line) => {
    expect(vehicleSummary(vehicle)).toBe(line);
  });

  it("lists the avoidances that are set, or nothing", () => {
    expect(
      avoidsLine({ default_avoid_tolls: true, default_avoid_ferries: true }),
    ).toBe("Default avoids: tolls, ferries");
    expect(avoidsLine({ default_avoid_motorways: true })).toBe(
      "Default avoids: motorways",
    );
    expect(avoidsLine({ default_avoid_tolls: false })).toBeNull();
  });

  it("saves a car with the dimensions typed while it was a van; blanks become null", () => {
    const form = {
      ...EMPTY_VEHICLE_FORM,
      name: "  TM car ",
      vehicle_reg: " ab12 cde ",
      height_m: "2.1",
      width_m: "",
      axles: "2",
      vehicle_type: "car" as const,
    };
    expect(vehicleRecordFromForm(form, "art")).toMatchObject({
      artist_id: "art",
      name: "TM car",
      vehicle_reg: "AB12 CDE",
      vehicle_type: "car",
      height_m: 2.1,
      width_m: null,
      axles: 2,
      has_trailer: false,
    });
    expect(
      vehicleRecordFromForm({ ...form, vehicle_reg: "  " }, "art").vehicle_reg,
    ).toBeNull();
  });
});

describe("crew record", () => {
  it.each([
    ["", 0],
    ["   ", 0],
    ["abc", 0],
    ["250", 250],
    ["99.5", 99.5],
  ])("rate typed %j is stored as %d", (typed, stored) => {
    const r = crewRecordFromForm(
      {
        ...EMPTY_CREW_FORM,
        crew_name: "Sam",
        show_day_rate: typed,
        travel_day_rate: typed,
        per_diem_rate: typed,
      },
      "Band",
    );
    expect([r.show_day_rate, r.travel_day_rate, r.per_diem_rate]).toEqual([
      stored,
      stored,
      stored,
    ]);
  });

  it("writes the artist's name and coordinates as numbers or null", () => {
    const r = crewRecordFromForm(
      {
        ...EMPTY_CREW_FORM,
        crew_name: " Sam ",
        home_latitude: "51.5",
        home_longitude: "x",
      },
      "Band",
    );
    expect(r).toMatchObject({
      artist_name: "Band",
      crew_name: "Sam",
      home_latitude: 51.5,
      home_longitude: null,
    });
  });
});

describe("invite module target", () => {
  const members = [
    { id: "m-other", invited_email: "someone@else.test" },
    { id: "m-user", user_id: "u1", invited_email: null },
    { id: "m-new", invited_email: "new@band.test" },
  ];
  it.each([
    [
      "the member the invite returned",
      { id: "m-returned" },
      "new@band.test",
      "m-returned",
    ],
    [
      "found by the invited address, ignoring case",
      null,
      "  NEW@Band.test ",
      "m-new",
    ],
    [
      "found when the invite returned no id",
      { id: "" },
      "new@band.test",
      "m-new",
    ],
    ["nobody when no member has the address", null, "absent@band.test", null],
    ["nobody for an empty address", null, "", null],
  ])("%s", (_case, returned, email, expected) => {
    expect(inviteTarget(returned, members, email)).toBe(expected);
  });

  it("labels module keys with blanks and capitals", () => {
    expect(["budgeting", "on_the_road", "merch"].map(moduleLabel)).toEqual([
      "Budgeting",
      "On The Road",
      "Merch",
    ]);
  });
});

describe("roster", () => {
  const artists = [
    { id: "1", name: "Zed", owner_email: " Me@Mail.test " },
    { id: "2", name: "Abba", owner_email: "me@mail.test" },
    { id: "3", name: "Other", owner_email: "you@mail.test" },
  ];
  it("lists the user's artists by name, ignoring case and blanks of the owner address", () => {
    expect(ownedArtists(artists, "ME@mail.test").map((a) => a.name)).toEqual([
      "Abba",
      "Zed",
    ]);
    expect(ownedArtists(artists, "")).toEqual([]);
  });

  it("counts crew and tours of the listed artists only; completed tours are not active", () => {
    const mine = ownedArtists(artists, "me@mail.test");
    const crew = [{ artist_name: "Zed" }, { artist_name: "Other" }];
    const tours = [
      { artist_name: "Abba", status: "active" },
      { artist_name: "Abba", status: "completed" },
      { artist_name: "Other" },
    ];
    expect(rosterFigures(mine, crew, tours)).toEqual({
      artists: 2,
      crew: 1,
      activeTours: 1,
    });
  });

  it.each([
    [0, 0, "0 crew"],
    [2, 1, "2 crew · 1 tour"],
    [1, 3, "1 crew · 3 tours"],
  ])("caption for %d crew and %d tours", (c, t, text) =>
    expect(tileCaption(c, t)).toBe(text),
  );

  it("finds a taken name as plain text, ignoring case and blanks", () => {
    const list = [
      { id: "1", name: "The Band" },
      { id: "2", name: "A_B%" },
    ];
    expect(findNameClash(list, "  the BAND ")?.id).toBe("1");
    expect(findNameClash(list, "The Ban")).toBeNull();
    expect(findNameClash(list, "AxBy")).toBeNull(); // pattern characters are not wildcards
    expect(findNameClash(list, "a_b%")?.id).toBe("2");
    expect(findNameClash(list, "The Band", "1")).toBeNull(); // the artist itself
  });

  it.each([
    ['new row violates "name_taken"', "Artist name already exists"],
    ["not_authorised", "Not authorised"],
    ["name_required", "Name required"],
    ["boom", "Error"],
  ])("rename failure %j → %s", (text, title) =>
    expect(renameFailureToast(text).title).toBe(title),
  );

  it("falls back to a default text for an unexplained rename failure", () => {
    expect(renameFailureToast("")).toEqual({
      title: "Error",
      description: "Failed to update artist.",
    });
  });
});

describe("bank and invoicing", () => {
  it("keeps bank fields as typed, empties invoicing text to null and checks payment terms", () => {
    const form = {
      ...bankFormFromArtist({ bank_iban: " GB00 ", billing_currency: "EUR" }),
      billing_name: "  ",
      payment_terms_days: "30",
    };
    expect(bankChangesFromForm(form)).toMatchObject({
      bank_iban: " GB00 ",
      billing_name: null,
      payment_terms_days: 30,
      billing_currency: "EUR",
    });
    for (const bad of ["-1", "1.5", "x", ""])
      expect(
        bankChangesFromForm({ ...form, payment_terms_days: bad })
          .payment_terms_days,
      ).toBeNull();
  });

  it("leaves the bank fields out when the stored details were never read, so a save cannot empty them", () => {
    const changes = bankChangesFromForm(
      { ...bankFormFromArtist({}), vat_number: "GB1" },
      false,
    );
    expect(Object.keys(changes).filter((k) => k.startsWith("bank_"))).toEqual(
      [],
    );
    expect(changes.vat_number).toBe("GB1");
  });
});

describe("artist owner among the members", () => {
  it.each([
    [{ profile_email: "Boss@X.test" }, " boss@x.test ", true],
    [{ profile_email: "", invited_email: "boss@x.test" }, "boss@x.test", true],
    [{ profile_email: "other@x.test" }, "boss@x.test", false],
    [{ profile_email: "boss@x.test" }, "", false],
    [{ profile_email: "boss@x.test" }, null, false],
    [{}, "boss@x.test", false],
  ])("%j owned by %j → %s", (member, owner, want) =>
    expect(isArtistOwner(member, owner)).toBe(want),
  );
});
