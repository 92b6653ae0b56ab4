import { describe, expect, it } from "vitest";
import {
  linkedChannelsMessage,
  nextChannelNumber,
  renumber,
  syncCandidates,
} from "./channels";
import { backlineGroups } from "./sections";
import { mergeCategories, packChangesFor } from "./templates";
import {
  cleanText,
  getRiderSectionLabel,
  getRiderSectionOrder,
} from "./pdf/riderPdf";
import { riderPermission } from "./permission";
import { tooLargeMessage } from "./fileLimits";
import type { PlotObject } from "./stagePlot/plotModel";

const icon = (id: string, iconId?: string, label = ""): PlotObject => ({
  id,
  type: "svg_icon",
  iconId,
  label,
  x: 0,
  y: 0,
  width: 10,
  height: 10,
});

describe("channels proposed from the plot", () => {
  const labels = new Map([
    ["ampeg-8x10", "Ampeg 8x10"],
    ["tall-stool", "Tall Stool"],
  ]);
  it("proposes defaults per icon, skips silent icons, text, shapes and linked objects", () => {
    const objects = [
      icon("k1", "drumkit-1"),
      icon("k2", "drumkit-2"),
      icon("di", "stereo-di-box"),
      icon("mon", "single-monitor"),
      icon("cab", "ampeg-8x10", " Bass cab "),
      icon("stool", "tall-stool"),
      icon("linked", "keyboard-1"),
      { ...icon("t"), type: "text" as const },
      { ...icon("s"), type: "shape" as const },
    ];
    const got = syncCandidates(
      objects,
      [{ linked_plot_object_id: "linked" }],
      labels,
    );
    expect(got.map((c) => [c.objectId, c.label, c.names.length])).toEqual([
      ["k1", "Icon", 10],
      ["k2", "Icon", 10],
      ["di", "Icon", 2],
      ["cab", "Bass cab", 1],
      ["stool", "Tall Stool", 1],
    ]);
    expect(got.find((c) => c.objectId === "cab")!.names).toEqual(["Bass cab"]);
    expect(got.find((c) => c.objectId === "stool")!.names).toEqual([
      "Tall Stool",
    ]);
    // A fresh copy: editing a proposal never changes the defaults.
    got[0]!.names.push("extra");
    expect(
      syncCandidates([icon("k1", "drumkit-1")], [], labels)[0]!.names,
    ).toHaveLength(10);
  });
  it("numbers from one above the highest and renumbers by position", () => {
    const list = [1, 2, 7].map((n) => ({ id: `c${n}`, channel_number: n }));
    expect(nextChannelNumber(list)).toBe(8);
    expect(nextChannelNumber([])).toBe(1);
    expect(renumber([list[2]!, list[0]!, list[1]!])).toEqual([
      { id: "c7", channel_number: 1 },
      { id: "c1", channel_number: 2 },
      { id: "c2", channel_number: 3 },
    ]);
  });
});

describe("templates", () => {
  it("merges backline categories once each, the pack's spelling first", () => {
    expect(
      mergeCategories(["Percussion"], ["percussion", " Brass ", ""]),
    ).toEqual(["Percussion", "Brass"]);
  });
  it.each([
    [
      { notes: "keep", party_custom_columns: ["Diet"] },
      { notes: "", party_custom_columns: [] },
      "keep",
      ["Diet"],
    ],
    [
      { notes: "old" },
      { notes: "new", party_custom_columns: ["Visa"] },
      "new",
      ["Visa"],
    ],
    [{}, {}, "", null],
  ])(
    "pack %o with template %o keeps notes %s and columns %o",
    (pack, t, notes, cols) => {
      const c = packChangesFor({ id: "p", foh_contact: "F", ...pack }, t);
      expect(c.notes).toBe(notes);
      expect(c.party_custom_columns).toEqual(cols);
      expect(c).not.toHaveProperty("foh_contact");
    },
  );
});

describe("rider permission", () => {
  it.each([
    [{ profileRole: "admin" }, "editor"],
    [{ email: "A@x.test", ownerEmail: " a@x.test " }, "editor"],
    [
      { email: "b@x.test", permissionLevel: "viewer", memberRole: "editor" },
      "viewer",
    ],
    [{ email: "b@x.test", memberRole: "admin" }, "editor"],
    [{ email: "b@x.test", memberRole: "viewer" }, null],
  ])("%o is %s", (facts, want) => expect(riderPermission(facts)).toBe(want));
});

describe("PDF helpers", () => {
  it("cleans typographic characters and joins spaced-out words", () => {
    expect(cleanText("• “Hi” – it’s…\u200B")).toBe('- "Hi" - it\'s...');
    expect(cleanText("S O U N D C H E C K at 5")).toBe("SOUNDCHECK at 5");
    expect(cleanText("a b c")).toBe("a b c");
  });
  it("orders sections with custom ones by sort order and labels them", () => {
    const custom = [
      { id: "b", sort_order: 2, title: "" },
      { id: "a", sort_order: 1, title: "Merch" },
    ];
    const order = getRiderSectionOrder(custom);
    expect(order).toEqual([
      "hospitality",
      "stagePlot",
      "channels",
      "backline",
      "attachments",
      "custom:a",
      "custom:b",
    ]);
    const byId = new Map(custom.map((c) => [c.id, c]));
    expect(order.map((k) => getRiderSectionLabel(k, byId)).slice(4)).toEqual([
      "Attachments",
      "Merch",
      "Custom section",
    ]);
    expect(getRiderSectionLabel("odd", byId)).toBe("odd");
  });
  it("groups backline built-in first, then custom categories alphabetically", () => {
    const items = [
      { id: "1", category: "Percussion" },
      { id: "2", category: "DRUMS" },
      { id: "3", category: "brass" },
      { id: "4", category: "other" },
    ];
    expect(backlineGroups(items, ["Zither"]).map((g) => g.name)).toEqual([
      "drums",
      "other",
      "brass",
      "Percussion",
    ]);
  });
  it("refuses files over 50 MB before upload", () => {
    expect(
      tooLargeMessage({ name: "a.pdf", size: 50 * 1024 * 1024 }),
    ).toBeNull();
    expect(tooLargeMessage({ name: "big.pdf", size: 60 * 1024 * 1024 })).toBe(
      "big.pdf is 60.0 MB; rider files may be at most 50 MB.",
    );
  });
});

describe("removing icons with linked channels", () => {
  const ch = (channel_number: number, source_name = "") => ({
    id: `c${channel_number}`,
    channel_number,
    source_name,
  });
  // Channels arrive in whatever order the store keeps them; the question names them as the
  // channel list shows them, by number.
  it.each([
    [
      1,
      [ch(1, "Kick In")],
      "You removed 1 icon that has 1 linked channel (Kick In). Also remove the linked channel?",
    ],
    [
      1,
      [ch(9, "Snare"), ch(3, "Kick In"), ch(4)],
      "You removed 1 icon that has 3 linked channels (Kick In, Ch 4, Snare). Also remove the linked channels?",
    ],
    [
      2,
      [
        ch(12, "Keys R"),
        ch(2, "Kick Out"),
        ch(11, "Keys L"),
        ch(1, "Kick In"),
        ch(10),
      ],
      "You removed 2 icons that have 5 linked channels (Kick In, Kick Out, Ch 10…). Also remove the linked channels?",
    ],
  ])("%i icon(s), channels %j", (icons, channels, want) => {
    const given = channels.map((c) => c.channel_number);
    expect(linkedChannelsMessage(icons, channels)).toBe(want);
    expect(channels.map((c) => c.channel_number)).toEqual(given);
  });
});
