// @vitest-environment jsdom
/**
 * Every field the front end writes is a column of its backend table, so a write lands on the
 * first try and the client's strip-unknown-columns retry stays a path for old clients only.
 *
 * The written fields come from the front end's own code, not from a list kept here: the
 * repository's stamps, the sync layer's server preparation (which sends every numeric field of
 * a table, as null when unset) and the records the tour, artist and identity builders make.
 */
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import {
  backendConfigured,
  serviceClient,
  SKIP_MESSAGE,
} from "../identity/testing/backend";
import { legacyTourAccess } from "../identity/userDirectory";
import { ENTITY_TABLES } from "../sync/entities";
import {
  LOCAL_ONLY_FIELDS,
  NUMERIC_FIELDS,
  prepareForServer,
} from "../sync/queueRules";
import { bankChangesFromForm, bankFormFromArtist } from "./artists/bankForm";
import { contactSavePlan, newContactRow } from "./artists/contactPlan";
import { crewRecordFromForm, EMPTY_CREW_FORM } from "./artists/crewForm";
import { editedItemChanges, newItemRecord } from "./artists/templateItems";
import { EMPTY_VEHICLE_FORM, vehicleRecordFromForm } from "./artists/vehicles";
import {
  budgetingIncome,
  buildTourDays,
  incomeSplit,
  venueDealToIncome,
} from "./pipelines";
import type { VenueDeal } from "./venueDeal";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

const deal: VenueDeal = {
  venue_name: "Hall",
  city: "Leeds",
  country: "DE",
  date: "2026-05-01",
  guaranteed_amount: 1000,
  potential_amount: 200,
  currency: "EUR",
  exchange_rate: 0.85,
  subject_to_agent_commission: true,
  agent_commission_rate: 10,
  subject_to_withholding_tax: true,
  buyout_amount: 50,
  buyout_commissioned: true,
  notes: "n",
};

/** Records the builders make, by backend table. */
function builtRecords(): Record<string, Record<string, unknown>[]> {
  return {
    income: [
      {
        ...venueDealToIncome(deal, "t"),
        ...incomeSplit(deal),
        scenario_id: "s",
      },
      budgetingIncome(deal, "t", "s"),
    ],
    tour_dates: buildTourDays("t", [deal, { ...deal, date: "2026-05-03" }], {
      home_country: "GB",
    }),
    profiles: [{ ...legacyTourAccess([], []) }],
    crew_members: [crewRecordFromForm(EMPTY_CREW_FORM, "A")],
    artist_vehicles: [vehicleRecordFromForm(EMPTY_VEHICLE_FORM, "a")],
    artist_contacts: contactSavePlan([newContactRow(1)], [], "a").writes.map(
      (w) => w.fields,
    ),
    task_template_items: [
      newItemRecord("t", "x", "0", 0),
      editedItemChanges("x", "1", "n"),
    ],
    artists: [bankChangesFromForm(bankFormFromArtist({}))],
  };
}

/** Every field written to each backend table, as the backend would receive it. */
function writtenFields(): Map<string, Set<string>> {
  const out = new Map<string, Set<string>>();
  const add = (table: string, fields: Iterable<string>) => {
    const set = out.get(table) ?? new Set<string>();
    for (const f of fields) if (!LOCAL_ONLY_FIELDS.includes(f)) set.add(f);
    out.set(table, set);
  };
  const built = builtRecords();
  for (const table of new Set(Object.values(ENTITY_TABLES))) {
    // The repository stamps id, created_at and updated_at on every record it writes.
    const stamped = { id: "x", created_at: "c", updated_at: "u" };
    for (const record of [stamped, ...(built[table] ?? [])]) {
      add(
        table,
        Object.keys(prepareForServer(table, { ...stamped, ...record })),
      );
    }
  }
  for (const [table, fields] of Object.entries(NUMERIC_FIELDS))
    add(table, fields);
  return out;
}

describe.skipIf(!backendConfigured)("fields the front end writes", () => {
  it(
    "each exists as a column of its backend table",
    async () => {
      const admin = serviceClient();
      const missing: string[] = [];
      for (const [table, fields] of writtenFields()) {
        const all = await admin
          .from(table)
          .select([...fields].join(","))
          .limit(0);
        if (!all.error) continue;
        // Name each missing column rather than only the first the backend reports.
        for (const f of fields) {
          const one = await admin.from(table).select(f).limit(0);
          if (one.error) missing.push(`${table}.${f}: ${one.error.message}`);
        }
        if (missing.every((m) => !m.startsWith(`${table}.`)))
          missing.push(`${table}: ${all.error.message}`);
      }
      expect(missing).toEqual([]);
    },
    within(60_000),
  );

  it("checks the fields of the builders, not only the stamps", () => {
    const fields = writtenFields();
    for (const f of [
      "confidence_level",
      "net_income_gbp",
      "guaranteed_net_gbp",
      "deal_notes",
    ])
      expect(fields.get("income")).toContain(f);
    expect(fields.get("tour_dates")).toContain("day_type");
    expect(fields.get("profiles")).toContain("accessible_tour_ids");
    expect(fields.get("crew_members")).toContain("per_diem_rate");
    expect(fields.get("artists")).toContain("bank_iban");
  });
});
