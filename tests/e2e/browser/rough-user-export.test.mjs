// The rough user's exports (rules in rough-user.mjs): one press gives one file and one notice; a
// download the browser refuses is said, and no file is claimed.
import { roughUser, WAIT, seedMerchItem } from "./rough-user.mjs";

roughUser("the rough user: every export one file, one truthful notice", {
  kinds: ["export"],
  seed: async (t) => {
    await seedMerchItem(t, "Rough Cap");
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
        homeExport("/"),
        homeExport("/landing"),
      ],
    };
  },
});
