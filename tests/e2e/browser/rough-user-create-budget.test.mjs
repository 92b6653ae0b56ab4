// The rough user's creates on the tour's budget page (rules in rough-user.mjs): each a double
// click making one; refused where its page reports a failure (the manual expense, the share link,
// the funding source, the version save), and unanswered on the version save.
import { manualExpenseRow, roughUser, WAIT, insert } from "./rough-user.mjs";
import { adminSql } from "./backend-session.mjs";

const onBudgetPage = (name) => name.startsWith("/tour-budget ");

roughUser("the rough user: every create on the budget page once", {
  kinds: ["create"],
  area: onBudgetPage,
  seed: (t) =>
    insert("budgets", {
      tour_id: t.tourId,
      name: "Default Budget",
      is_default: true,
    }),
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
      ],
    };
  },
});
