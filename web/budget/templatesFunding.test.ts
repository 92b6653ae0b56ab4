import { describe, expect, it } from "vitest";
import {
  duplicateTemplate,
  planTemplateApply,
  sortTemplates,
  templateAppliedMessage,
  templateBadges,
  type TemplateRow,
} from "./templates";
import {
  allocatedToSource,
  fundingDeleteQuestion,
  fundingFormOf,
  fundingRecord,
  linesFundedBy,
} from "./funding";
import { fundingSourceStatus } from "../money";

const item = (
  description: string,
  cost_type = "per_day",
  applies_to = "both",
) => ({
  description,
  unit_cost: 125,
  cost_type,
  applies_to,
});

const template: TemplateRow = {
  id: "t1",
  name: "Club",
  template_data: {
    categories: [
      {
        key: "salaries",
        label: "Salaries",
        parent_tab: "salaries",
        items: [
          item("Tour Manager"),
          item("Sound Engineer", "per_day", "show_only"),
        ],
      },
      {
        key: "accommodation",
        label: "Accommodation",
        parent_tab: "accommodation",
        items: [item("Hotel", "per_room_per_night"), item(" hotel ")],
      },
      {
        key: "misc_expenses",
        label: "Misc Expenses",
        parent_tab: "other",
        items: [item("Hotel", "fixed")],
      },
    ],
  },
};

describe("applying a template", () => {
  it("creates zero-cost lines with notes, skipping known salaries and same-category duplicates", () => {
    const plan = planTemplateApply(template, "tour", "sc", {
      salaries: [{ crew_name: "  TOUR manager ", role: "x" }],
      lines: [],
    });
    expect(plan.skipped).toEqual([
      { description: "Tour Manager", category: "Salaries" },
      { description: " hotel ", category: "Accommodation" },
    ]);
    expect(plan.salaries).toEqual([
      expect.objectContaining({
        crew_name: "Sound Engineer",
        role: "Sound Engineer",
        scenario_id: "sc",
        total_cost: 0,
        notes: "Applies to: show only",
      }),
    ]);
    // The same description in another category is not a duplicate; cost is never carried over.
    expect(
      plan.lines.map((l) => [l.category, l.notes, l.unit_cost, l.total_cost]),
    ).toEqual([
      ["accommodation", "Cost type: per room per night", 0, 0],
      ["misc_expenses", "Cost type: fixed", 0, 0],
    ]);
  });

  it("matches a salary by its role when it has no crew name, and creates nothing the second time", () => {
    const first = planTemplateApply(template, "tour", "sc", {
      salaries: [{ crew_name: "", role: "Tour Manager" }],
      lines: [],
    });
    expect(first.salaries).toHaveLength(1);
    const again = planTemplateApply(template, "tour", "sc", {
      salaries: [{ crew_name: "", role: "Tour Manager" }, ...first.salaries],
      lines: first.lines,
    });
    expect(again.salaries.length + again.lines.length).toBe(0);
    expect(again.skipped).toHaveLength(5); // every item of the template
  });

  it("refuses a template without categories", () => {
    expect(() =>
      planTemplateApply({ id: "x", template_data: {} }, "t", null, {
        salaries: [],
        lines: [],
      }),
    ).toThrow("Invalid template data");
  });

  it("lists pre-built first, badges three categories, copies deeply and words the toast", () => {
    const rows = sortTemplates([
      { id: "b", name: "B" },
      { id: "z", name: "Z", is_system_template: true },
      { id: "a", name: "A" },
    ]);
    expect(rows.map((r) => r.id)).toEqual(["z", "a", "b"]);
    const four: TemplateRow = {
      id: "f",
      template_data: {
        categories: ["One", "Two", "Three", "Four", "Empty"].map(
          (label, i) => ({
            key: label,
            label,
            parent_tab: "other",
            items: i < 4 ? [item("x"), item("y")].slice(0, i + 1) : [],
          }),
        ),
      },
    };
    expect(templateBadges(four)).toEqual({
      shown: ["1 one", "2 two", "2 three"],
      more: 1,
    });
    const copy = duplicateTemplate(
      { ...template, is_system_template: true },
      "artist",
    );
    expect(copy.name).toBe("Club (Copy)");
    expect(copy.is_system_template).toBe(false);
    copy.template_data.categories[0].items[0].description = "changed";
    expect(template.template_data!.categories![0].items[0].description).toBe(
      "Tour Manager",
    );
    expect(templateAppliedMessage(4, 2)).toBe(
      "Added 4 items. Skipped 2 duplicate(s).",
    );
    expect(templateAppliedMessage(4, 0)).toBe("Added 4 budget items.");
  });
});

const fund = (id: string, amount: number) => ({
  payer: "funding",
  funding_source_id: id,
  amount,
  paid_upfront_by: null,
  paid_upfront_by_name: null,
});

describe("funding sources", () => {
  const band = { payer: "band", amount: 50, reimbursement_paid: true };
  const lines = {
    salary: [
      {
        id: "s1",
        scenario_id: "sc",
        crew_name: "Bea",
        payer_allocations: [fund("g", 1000), band],
      },
      // Another scenario's line never counts; a line without scenario only for the default one.
      { id: "s2", scenario_id: "other", payer_allocations: [fund("g", 999)] },
      { id: "s3", scenario_id: null, payer_allocations: [fund("g", 999)] },
    ],
    budget_line_item: [
      {
        id: "b1",
        scenario_id: "sc",
        description: "",
        category: "misc",
        payer_allocations: JSON.stringify([fund("g", 1500.01)]),
      },
      { id: "b2", scenario_id: "sc", payer_allocations: "not json" },
      { id: "b3", scenario_id: "sc", payer_allocations: [fund("h", 5)] },
    ],
  };

  it("sums the entries naming the source over the scenario's lines, to the penny", () => {
    expect(allocatedToSource("g", "sc", lines)).toBe(2500.01);
    expect(allocatedToSource("h", "sc", lines)).toBe(5);
  });

  it.each([
    ["another scenario is the default", "other", 2500.01, ["s1", "b1"]],
    ["the scenario is the default", "sc", 3499.01, ["s1", "s3", "b1"]],
  ])(
    "counts and clears the lines without scenario only when %s",
    (_, defaultId, allocated, cleared) => {
      expect(allocatedToSource("g", "sc", lines, [], defaultId)).toBe(
        allocated,
      );
      expect(
        linesFundedBy("g", "sc", lines, defaultId).map((f) => f.line.id),
      ).toEqual(cleared);
    },
  );

  it.each([
    [2000, 2500, 0, true, 2000],
    [2000, 2000.01, 500, false, 1500],
    [2000, 0, 2500, false, 0],
  ])(
    "agreed %d, allocated %d, received %d: over-allocated %s, outstanding %d",
    (agreed, allocated, received, over, outstanding) => {
      const s = fundingSourceStatus(
        { id: "g", amount_agreed_gbp: agreed, amount_received_gbp: received },
        allocated,
      );
      expect(s.overAllocated).toBe(over);
      expect(s.outstanding).toBe(outstanding);
    },
  );

  it("clears only the source's entries on delete, keeping the rest of each split", () => {
    const funded = linesFundedBy("g", "sc", lines);
    expect(funded.map((f) => [f.line.id, f.description, f.cleared])).toEqual([
      ["s1", "Bea", [band]],
      ["b1", "misc", null],
    ]);
  });

  it("names three lines and counts the rest in the delete question", () => {
    const five = ["A", "B", "C", "D", "E"].map((d) => ({
      type: "budget_line_item" as const,
      line: { id: d },
      description: d,
      cleared: null,
    }));
    expect(fundingDeleteQuestion("Arts grant", five)).toMatchObject({
      title: "Remove funding source and its allocations?",
      message:
        '"Arts grant" is attached to 5 line(s) (A, B, C + 2 more). Removing the source will also clear its allocations from those lines so the Band Cost figures stay consistent. Continue?',
      confirmText: "Delete & clear",
    });
    expect(fundingDeleteQuestion("Arts grant", [])).toMatchObject({
      title: "Remove funding source?",
      message: 'Delete "Arts grant". No lines reference it.',
      confirmText: "Delete",
    });
  });

  it("writes trimmed fields, empty amounts as 0, and keeps the exclusion on unless stored false", () => {
    expect(
      fundingRecord(
        {
          ...fundingFormOf({}),
          name: "  Grant ",
          beneficiary: " ",
          amount_agreed_gbp: "",
          amount_received_gbp: "12.5",
          notes: "",
        },
        "sc",
      ),
    ).toEqual({
      budget_id: "sc",
      name: "Grant",
      type: "grant",
      beneficiary: null,
      amount_agreed_gbp: 0,
      amount_received_gbp: 12.5,
      status: "planned",
      exclude_from_mgmt_comm: true,
      notes: null,
    });
    expect(
      fundingFormOf({ exclude_from_mgmt_comm: null }).exclude_from_mgmt_comm,
    ).toBe(true);
    expect(
      fundingFormOf({ exclude_from_mgmt_comm: false }).exclude_from_mgmt_comm,
    ).toBe(false);
  });
});

describe("line notes", () => {
  it("names the line and writes a plain-text notification with the app's budget link", async () => {
    const { noteEmail, noteLineDescription } = await import("./notes");
    expect(
      noteLineDescription("salary", { crew_name: "Bea", role: "TM" }),
    ).toBe("Bea - TM");
    expect(noteLineDescription("salary", { crew_name: "Bea" })).toBe("Bea");
    expect(
      noteLineDescription("accommodation", {
        date: "2025-01-01",
        location: "Leeds",
      }),
    ).toBe("Jan 1 - Leeds");
    const mail = noteEmail({
      author: "Ann",
      tourName: "Spring <b>Run</b>",
      tourId: "t 1",
      description: "",
      lineType: "bus_expense",
      note: "Check fuel",
      baseUrl: "https://app.example",
    });
    expect(mail.subject).toBe("New comment on Spring <b>Run</b> budget");
    expect(mail.body).toBe(
      'Ann added a comment to the budget for Spring <b>Run</b>:\n\nBudget Line: bus_expense\nComment: "Check fuel"\n\nView the budget at: https://app.example/tour-budget?id=t%201',
    );
  });
});
