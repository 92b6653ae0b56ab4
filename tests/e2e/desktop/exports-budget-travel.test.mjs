// Tour detail's documents saved by the real program: a tour manager whom the artist's owner has
// assigned to the artist as an editor (the artist permission an administrator's assignment
// writes) opens the header's "Modules" → "Budgeting", the artist's card and the tour's card, and
// saves the tour's financial report and, on the "Travel Plans" tab, the travel plan. Each goes
// through the program's native save dialog, is read back with pdftotext for the tour's own
// figures and trips, and its notice is checked in the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { insertRows } from "../browser/backend-session.mjs";
import { startDriver } from "./harness.mjs";
import { headerMenu, accountWith } from "./main-paths.mjs";
import {
  clickOn,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
} from "./main-path-steps.mjs";
import {
  exported,
  holds,
  pdfText,
  saveAnswers,
  savedNotice,
  showing,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop budget report and travel plan");

describe(
  "tour detail's documents saved by the desktop program",
  { skip },
  () => {
    let driver, world, manager;

    before(async () => {
      driver = await startDriver();
      world = await ownerWorld("BudgetOut", {
        dates: [{ date: "2031-06-02", name: "Hamburg", day_type: "show_day" }],
      });
      const { tourId, artistId, band, user: owner, stamp } = world;
      manager = await accountWith({
        email: `desk-manager-${stamp}@example.test`,
        password: "Main-Path1",
      });
      // The owner assigns the manager to the artist as an editor with the budgeting module, and
      // the tour has budgeting enabled.
      await insertRows("artist_permissions", {
        user_email: manager.email,
        user_name: "Mara Manager",
        artist_id: artistId,
        artist_name: band,
        permission_level: "editor",
        allowed_modules: ["budgeting", "on_the_road", "quelvar"],
        assigned_by_email: owner.email,
      });
      await insertRows("tour_module_links", {
        tour_id: tourId,
        module_name: "budgeting",
        enabled_at: new Date().toISOString(),
      });
      await insertRows("income", {
        tour_id: tourId,
        description: "Hall fee",
        amount_gbp: 12000,
        net_income_gbp: 10000,
        withholding_tax_amount_gbp: 2000,
      });
      await insertRows("budget_items", {
        tour_id: tourId,
        category: "production_expenses",
        description: "Lights",
        total_cost: 8000,
      });
      await insertRows("expenses", {
        tour_id: tourId,
        category: "production_expenses",
        description: "Gel",
        amount: 250,
      });
      await insertRows("travel_plans", [
        {
          tour_id: tourId,
          crew_name: "Ann",
          travel_method: "flight",
          provider: "BA",
          departs_from: "LHR",
          departs_at: "2031-06-01T18:05",
          arrives_to: "HAM",
          arrives_at: "2031-06-01T20:40",
          booking_ref: "XY12",
          carrier_number: "BA962",
          notes: "Window seat",
        },
        {
          tour_id: tourId,
          crew_name: "Bo",
          travel_method: "train",
          provider: "DB",
          departs_from: "Berlin Hbf",
          departs_at: "2031-06-01T07:40",
          arrives_to: "Hamburg Hbf",
        },
      ]);
    });
    after(async () => {
      await driver?.stop();
      await world?.drop();
    });

    it("saves the financial report and the travel plan, each read back", async () => {
      const { band, tourName } = world;
      const answers = saveAnswers(["report.pdf", "travel.pdf"]);
      await signedIn(
        driver,
        manager,
        { dialogAnswers: answers },
        async (app, ui) => {
          await ui.open("/");
          await headerMenu(app, "Modules", "Budgeting");
          await clickOn(app, "[data-testid=artist-group]", band);
          await clickOn(app, "[data-testid=budget-tour-card] a", tourName);
          await showing(app, "Budget Summary");

          // The financial report: net 10,000 against a budget of 8,000 and 250 spent.
          const report = await exported(
            app,
            ui,
            "report.pdf",
            savedNotice("report.pdf"),
            () => press(app, "Export Budget Report"),
          );
          assert.equal(report.proposed, `${tourName} - Budget Report.pdf`);
          const text = pdfText(report.file);
          holds(
            text,
            [
              "Tour Financial Report",
              "Executive Summary",
              "(£2,000.00)",
              "Under by £7,750.00",
              "Budget vs Actual Analysis",
              "Hall fee",
            ],
            "the financial report",
          );
          // The cover names the tour and its artist (a long name runs past the page's edges).
          assert.match(text, / • Desk BudgetOut Band/);
          for (const row of [
            /Gross Show Income\s+£12,000\.00/,
            /Net Actual Profit\s+£9,750\.00/,
            /Production\s+8,000\.00\s+250\.00\s+7,750\.00/,
            /Lights\s+0\.00\s+8,000\.00/,
          ])
            assert.match(text, row);

          // The travel plan: the day's trips in departure order, with reference and note.
          await clickOn(app, "[role=tab]", "Travel Plans", { exact: true });
          await showing(app, "Hamburg Hbf");
          const plan = await exported(
            app,
            ui,
            "travel.pdf",
            savedNotice("travel.pdf"),
            () => press(app, "Export PDF", "[data-testid=travel-plans]"),
          );
          assert.equal(plan.proposed, `${tourName}_Travel_Plan.pdf`);
          assert.match(
            pdfText(plan.file),
            /Travel Plan\s+Sunday, June 1, 2031\s+07:40\s+TRAIN\s+Bo\s+Berlin Hbf → Hamburg Hbf[\s\S]*18:05\s+FLIGHT\s+Ann\s+LHR → HAM\s+BA • BA962 • Ref: XY12\s+Note: Window seat/,
          );
        },
      );
    });
  },
);
