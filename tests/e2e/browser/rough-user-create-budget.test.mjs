// The rough user's creates on the tour's budget page (rules in rough-user.mjs): each a double
// click making one; refused where its page reports a failure (the manual expense, the share link,
// the funding source, the version save, the template applied), and unanswered on the version
// save.
import {
  manualExpenseRow,
  roughUser,
  WAIT,
  insert,
  rows,
} from "./rough-user.mjs";
import { adminSql } from "./backend-session.mjs";

const onBudgetPage = (name) => name.startsWith("/tour-budget ");

roughUser("the rough user: every create on the budget page once", {
  kinds: ["create"],
  area: onBudgetPage,
  seed: async (t) => {
    [t.budget] = await insert("budgets", {
      tour_id: t.tourId,
      name: "Default Budget",
      is_default: true,
    });
    // A line already in the budget, so applying a template asks first; and a template per case,
    // each with lines of its own.
    await insert("salary_line_items", {
      tour_id: t.tourId,
      scenario_id: t.budget.id,
      crew_name: "Rough Float",
      role: "Float",
      total_cost: 0,
    });
    await insert(
      "budget_templates",
      [1, 2].map((n) => ({
        name: `Rough Kit ${n}`,
        artist_id: t.artistId,
        created_by: t.admin.id,
        is_system_template: false,
        currency: "GBP",
        template_data: {
          categories: [
            {
              key: "salaries",
              label: "Salaries",
              items: [{ description: `Rough tech ${n}` }],
            },
            {
              key: "misc_expenses",
              label: "Misc",
              items: [{ description: `Rough tape ${n}`, cost_type: "one_off" }],
            },
          ],
        },
      })),
    );
  },
  writes: (t) => {
    const { page, site } = t;
    let shares = 0;
    let sharePassword = "";
    const share = () => page.getByRole("dialog", { name: "Share this budget" });
    const sharePasswordField = () => share().getByLabel("Password (optional)");
    let sources = 0;
    let sourceName = "";
    const funding = () => page.getByRole("dialog", { name: "Funding sources" });
    const sourceField = () => funding().getByLabel("Name", { exact: true });
    let kits = 0;
    return {
      create: [
        manualExpenseRow(t, {
          name: "/tour-budget › Add Manual Expense › Save Expense",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page
              .getByRole("button", { name: "Add Expense" })
              .first()
              .click(WAIT);
            await page.getByText("Add Manual Expense").waitFor(WAIT);
          },
          vendors: "Rough Vendor",
        }),
        {
          name: "/tour-budget › page › Share live link",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page
              .getByRole("tab", { name: "Summary", exact: true })
              .click(WAIT);
            await page
              .getByRole("button", { name: "Share live link" })
              .click(WAIT);
            await share().waitFor(WAIT);
          },
          fill: async () => {
            sharePassword = `rough pass ${++shares}`;
            await sharePasswordField().fill(sharePassword);
          },
          kept: [sharePasswordField, () => sharePassword],
          press: () =>
            share().getByRole("button", { name: "Generate share link" }),
          failure: "Couldn't create share",
          records: async () =>
            Number(
              adminSql(
                `select count(*) from private.budget_shares where tour_id = '${t.tourId}'`,
              ).trim(),
            ),
          fail: (answer) =>
            answer(/\/functions\/v1\/share-budget-token/, ["POST"]),
        },
        {
          name: "/tour-budget › Funding sources › Add",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page.getByRole("button", { name: "Funding" }).click(WAIT);
            await funding()
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: async () => {
            sourceName = `Rough Grant ${++sources}`;
            await sourceField().fill(sourceName);
          },
          kept: [sourceField, () => sourceName],
          press: () => funding().getByRole("button", { name: "Add source" }),
          notice: "Funding source added",
          failure: "Could not save",
          records: t.count(
            "funding_sources",
            () => `name=eq.${encodeURIComponent(sourceName)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("funding_sources"), ["POST"]),
          ),
        },
        {
          name: "/tour-budget › Create Budget Scenario › Create Scenario",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page
              .getByRole("button", { name: "New Budget Scenario" })
              .click(WAIT);
          },
          fill: () =>
            page.getByRole("dialog").getByLabel("Scenario Name").fill("Duo"),
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Create Scenario" }),
          records: t.count(
            "budgets",
            () => `tour_id=eq.${t.tourId}&name=eq.Duo`,
          ),
        },
        {
          name: "/tour-budget › Version history › Save version",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page.getByRole("button", { name: "History" }).click(WAIT);
            await page
              .getByRole("dialog", { name: "Version history" })
              .getByRole("button", { name: "Save current as version" })
              .click();
          },
          fill: () =>
            page
              .getByRole("dialog", { name: "Version history" })
              .getByPlaceholder("e.g. Final numbers pre-agent review")
              .fill("Rough checkpoint"),
          kept: [
            () =>
              page
                .getByRole("dialog", { name: "Version history" })
                .getByPlaceholder("e.g. Final numbers pre-agent review"),
            "Rough checkpoint",
          ],
          press: () =>
            page
              .getByRole("dialog", { name: "Version history" })
              .getByRole("button", { name: "Save version" }),
          notice: "Version saved",
          unanswered: true,
          failure: "Save failed",
          records: t.count(
            "budget_snapshots",
            () => `tour_id=eq.${t.tourId}&change_note=eq.Rough%20checkpoint`,
          ),
          fail: (answer) =>
            answer(/\/rest\/v1\/rpc\/create_tour_budget_snapshot/, ["POST"]),
        },
        {
          name: "/tour-budget › Templates › Apply Template",
          // The case's template chosen; the budget's line read first, so the page asks.
          open: async () => {
            kits += 1;
            await page.goto(
              `${site.url}/tour-budget?tourId=${t.tourId}&scenario=${t.budget.id}`,
            );
            await page
              .getByRole("tab", { name: "Salaries", exact: true })
              .click(WAIT);
            await page.getByText("Rough Float").first().waitFor(WAIT);
            await page.getByRole("button", { name: "Templates" }).click();
            await page
              .getByRole("menuitem", { name: "Apply Template" })
              .click(WAIT);
            await page
              .getByRole("dialog", { name: "Apply Budget Template" })
              .getByRole("button", { name: new RegExp(`Rough Kit ${kits}`) })
              .click(WAIT);
          },
          press: () =>
            page
              .getByRole("alertdialog", { name: "Apply Template?" })
              .getByRole("button", { name: "Apply Template" }),
          notice: "Template applied",
          failure: "Failed to apply template",
          // The template's two lines, in both tables a half-applied template could leave.
          records: async () =>
            (
              await rows(
                "salary_line_items",
                `tour_id=eq.${t.tourId}&crew_name=eq.${encodeURIComponent(`Rough tech ${kits}`)}`,
              )
            ).length +
            (
              await rows(
                "budget_items",
                `tour_id=eq.${t.tourId}&description=eq.${encodeURIComponent(`Rough tape ${kits}`)}`,
              )
            ).length,
          perPress: 2,
          // The salary line lands before the refused one: the device cannot keep either.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("budget_items"), ["POST"]),
          ),
        },
      ],
    };
  },
});
