// The rough user's exports (rules in rough-user.mjs): one press gives one file and one notice; a
// download the browser refuses is said, and no file is claimed.
import {
  roughUser,
  WAIT,
  insert,
  seedMerchItem,
  seedRiderPack,
} from "./rough-user.mjs";
import { grantModules } from "./module-member.mjs";

roughUser("the rough user: every export one file, one truthful notice", {
  kinds: ["export"],
  seed: async (t) => {
    await seedMerchItem(t, "Rough Cap");
    // The tour's own page and the road's are an editor's of the artist.
    await grantModules(t.admin, t.world.artist);
    // A show today, for the day's own page.
    await insert("tour_dates", {
      tour_id: t.tourId,
      date: new Date().toISOString().slice(0, 10),
      name: "Rough Today",
      city: "Hull",
      country: "GB",
      day_type: "show_day",
    });
    await seedRiderPack(t.world.artist);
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
    const budgetPage = () =>
      page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
    const detailPage = async () => {
      await page.goto(`${site.url}/tour-detail?id=${t.tourId}`);
      await page.getByTestId("tour-detail").waitFor(WAIT);
    };
    /** The budget's workbook, from the budget page or the tour's page (a fresh tour's budget). */
    const workbook = (path, open) => ({
      name: `${path} › page › Spreadsheet (Excel)`,
      open,
      press: () => page.getByRole("button", { name: "Spreadsheet (Excel)" }),
      notice: "Exported",
      blocked: "Failed to export budget spreadsheet: Downloads are blocked",
    });
    /** The budget's PDF: its options, then its preview, whose Download saves it. */
    const finalReport = (path, open) => ({
      name: `${path} › page › Final Report (PDF)`,
      open: async () => {
        await open();
        await page
          .getByRole("button", { name: "Final Report (PDF)" })
          .click(WAIT);
        await page
          .getByRole("dialog")
          .getByRole("button", { name: "Generate PDF" })
          .click(WAIT);
        await downloadReady();
      },
      press: download,
      notice: "Downloaded",
      // A failed save leaves the preview open for another try.
      blocked: "Downloads are blocked",
    });
    const download = () =>
      page.getByRole("dialog").getByRole("button", { name: "Download" });
    const downloadReady = () =>
      page.waitForFunction(
        () =>
          [...document.querySelectorAll("[role=dialog] button")].some(
            (b) => b.textContent === "Download" && !b.disabled,
          ),
        null,
        WAIT,
      );
    const riderPage = async () => {
      await page.goto(
        `${site.url}/rider-detail?artist_id=${t.artistId}&artistName=${encodeURIComponent(t.world.artist.name)}`,
      );
      await page.getByRole("button", { name: "Export PDF" }).waitFor(WAIT);
    };
    const roadPage = async () => {
      await page.goto(`${site.url}/on-the-road-dashboard?id=${t.tourId}`);
      await page.getByText("Expense Log").waitFor(WAIT);
    };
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
            // Both signatures, drawn as a stroke across each pad.
            for (const pad of await d.locator("canvas").all()) {
              const box = await pad.boundingBox();
              await page.mouse.move(box.x + 20, box.y + 20);
              await page.mouse.down();
              await page.mouse.move(box.x + 120, box.y + 60, { steps: 5 });
              await page.mouse.up();
            }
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
        workbook("/tour-budget", budgetPage),
        workbook("/tour-detail", detailPage),
        finalReport("/tour-budget", budgetPage),
        finalReport("/tour-detail", detailPage),
        {
          name: "/tour-detail › page › Export Budget Report",
          open: detailPage,
          press: () =>
            page.getByRole("button", { name: "Export Budget Report" }),
          notice: "Exported",
          blocked: "Failed to export budget report: Downloads are blocked",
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
        {
          name: "/rider-detail › page › Export PDF",
          open: async () => {
            await riderPage();
            await page.getByRole("button", { name: "Export PDF" }).click();
            await downloadReady();
          },
          press: download,
          notice: "Downloaded",
          blocked: "Downloads are blocked",
        },
        {
          name: "/rider-detail › page › Export PNG",
          open: async () => {
            await riderPage();
            await page.getByRole("tab", { name: "Stage Plot" }).click(WAIT);
          },
          press: () => page.getByRole("button", { name: "Export PNG" }),
          notice: "Exported",
          blocked: "Downloads are blocked",
        },
        {
          name: "/on-the-road-dashboard › page › CSV",
          open: roadPage,
          press: () => page.getByRole("button", { name: "CSV", exact: true }),
          notice: "Exported",
        },
        {
          name: "/on-the-road-dashboard › page › Export Report",
          open: roadPage,
          press: () => page.getByRole("button", { name: "Export Report" }),
          notice: "Exported",
          blocked: "Failed to generate PDF",
        },
      ],
    };
  },
});
