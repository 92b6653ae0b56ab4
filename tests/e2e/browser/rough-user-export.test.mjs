// The rough user's exports (rules in rough-user.mjs): one press gives one file and one notice; a
// download the browser refuses is said, and no file is claimed.
import { roughUser, WAIT, insert, seedMerchItem } from "./rough-user.mjs";

roughUser("the rough user: every export one file, one truthful notice", {
  kinds: ["export"],
  seed: async (t) => {
    await seedMerchItem(t, "Rough Cap");
    // A show today, for the day's own page.
    await insert("tour_dates", {
      tour_id: t.tourId,
      date: new Date().toISOString().slice(0, 10),
      name: "Rough Today",
      city: "Hull",
      country: "GB",
      day_type: "show_day",
    });
    await insert("budgets", {
      tour_id: t.tourId,
      name: "Default Budget",
      is_default: true,
    });
  },
  writes: (t) => {
    const { page, site } = t;
    /** The home page's calendar export, its dates the tour's. */
    const homeExport = (path) => ({
      name: `${path} › page › Export`,
      open: async () => {
        await page.goto(`${site.url}${path}`);
        await page.getByRole("button", { name: "My Calendar" }).click(WAIT);
        await page.getByRole("button", { name: "Export" }).click(WAIT);
        const d = page.getByTestId("calendar-export");
        await d.getByLabel("From").fill("2031-09-01");
        await d.getByLabel("To").fill("2031-09-30");
      },
      press: () =>
        page
          .getByTestId("calendar-export")
          .getByRole("button", { name: "Export .xlsx" }),
      notice: "Exported",
      blocked: "Failed to export calendar",
    });
    const budgetPage = async () => {
      await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
    };
    const detailPage = async () => {
      await page.goto(`${site.url}/tour-detail?id=${t.tourId}`);
    };
    const generatePdf = () =>
      page.getByRole("dialog").getByRole("button", { name: "Generate PDF" });
    return {
      export: [
        {
          name: "/merch-dashboard › Export inventory › CSV",
          open: async () => {
            await page.goto(`${site.url}/merch-dashboard?tourId=${t.tourId}`);
            await page.getByTestId("merch-item").first().waitFor(WAIT);
            await page.getByRole("button", { name: "Actions" }).click();
            await page
              .getByRole("menuitem", { name: "Inventory (CSV / PDF)" })
              .click();
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "CSV", exact: true }),
          notice: "Exported",
        },
        {
          name: "/merch-show › Cash receipt to customer › Issue receipt",
          open: async () => {
            await page.goto(
              `${site.url}/merch-show?tourDateId=${t.shows[0].id}`,
            );
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page.getByRole("button", { name: "+ Customer" }).click();
            await page.getByRole("dialog").getByLabel("Amount").fill("12");
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Issue receipt" }),
          notice: "Receipt issued",
          // The browser refuses the download: the receipt is kept, its file is not there.
          blocked: "Receipt saved but PDF export failed",
          inDialog: true,
        },
        {
          name: "/merch-show › Seller cash payment › Save + generate PDF",
          open: async () => {
            await page.goto(
              `${site.url}/merch-show?tourDateId=${t.shows[0].id}`,
            );
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page
              .getByRole("button", { name: "+ Seller payment" })
              .click();
            const d = page.getByRole("dialog");
            await d.getByLabel("Seller name").fill("Rough Seller");
            await d.getByLabel("Amount").fill("30");
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Save + generate PDF" }),
          notice: "Payment recorded + receipt generated",
          blocked: "Receipt saved but PDF export failed",
          inDialog: true,
        },
        homeExport("/"),
        homeExport("/landing"),
        {
          name: "/tour-budget › page › Spreadsheet (Excel)",
          open: budgetPage,
          press: () =>
            page.getByRole("button", { name: "Spreadsheet (Excel)" }),
          notice: "Exported",
          blocked: "Failed to export budget spreadsheet",
        },
        {
          name: "/tour-budget › page › Final Report (PDF)",
          open: async () => {
            await budgetPage();
            await page
              .getByRole("button", { name: "Final Report (PDF)" })
              .click(WAIT);
          },
          press: generatePdf,
          notice: "Exported",
          blocked: "Failed to export budget summary",
        },
        {
          name: "/tour-detail › page › Spreadsheet (Excel)",
          open: detailPage,
          press: () =>
            page.getByRole("button", { name: "Spreadsheet (Excel)" }),
          notice: "Exported",
          blocked: "Failed to export budget spreadsheet",
        },
        {
          name: "/tour-detail › page › Final Report (PDF)",
          open: async () => {
            await detailPage();
            await page
              .getByRole("button", { name: "Final Report (PDF)" })
              .click(WAIT);
          },
          press: generatePdf,
          notice: "Exported",
          blocked: "Failed to export budget summary",
        },
        {
          name: "/tour-detail › page › Export Budget Report",
          open: detailPage,
          press: () =>
            page.getByRole("button", { name: "Export Budget Report" }),
          notice: "Exported",
          blocked: "Failed to export budget report",
        },
        {
          name: "/quelvar-today › page › Export PDF",
          open: async () => {
            await page.goto(`${site.url}/quelvar-today?id=${t.tourId}`);
            await page.getByText("Rough Today").first().waitFor(WAIT);
          },
          press: () => page.getByRole("button", { name: "Export PDF" }),
          notice: "Exported",
          blocked: "Failed to export PDF",
        },
      ],
    };
  },
});
