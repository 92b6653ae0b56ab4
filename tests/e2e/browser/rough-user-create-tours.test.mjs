// The rough user's creates of tours and of what a tour's pages add to it (rules in
// rough-user.mjs): the "Create Tour" dialogs of the module lists, the road list's diagnostics
// copy, and the tour page's expense and venue forms. Each a double click making one; refused with the
// device full and the backend refusing a step, so a create that began is seen to be taken back.
// The file's user is an application administrator: the lists offer "Create Tour" to those only.
import {
  insert,
  openVenueForm,
  roughUser,
  rows,
  tourCreates,
  WAIT,
} from "./rough-user.mjs";
import { adminSql, backend, serviceKey } from "./backend-session.mjs";

/** A receipt's picture: one white pixel. */
const RECEIPT = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==",
  "base64",
);

roughUser("the rough user: every tour create once, failures said in words", {
  kinds: ["create"],
  area: tourCreates,
  seed: async (t) => {
    await backend(`/rest/v1/profiles?id=eq.${t.admin.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
    // The artist shows on the venue-day list, where "New Tour" sits beside its tours.
    await insert("tour_module_links", {
      tour_id: t.tourId,
      module_name: "quelvar",
    });
  },
  writes: (t) => {
    const { page, site } = t;
    const dialog = () => page.getByRole("dialog", { name: "Create New Tour" });
    // Each case a tour of its own name.
    let runs = 0;
    let runName = "";
    const nameField = () => dialog().getByLabel("Tour Name");
    /** The tours of the case's name, and every record of `parts` made for them. */
    const madeTours =
      (parts = []) =>
      async () => {
        const tours = await rows(
          "tours",
          `name=eq.${encodeURIComponent(runName)}&select=id`,
        );
        let n = tours.length;
        if (tours.length > 0)
          for (const table of parts)
            n += (
              await rows(
                table,
                `tour_id=in.(${tours.map((r) => r.id).join(",")})&select=id`,
              )
            ).length;
        return n;
      };
    /** A "Create Tour" dialog: opened by `open`, its artist given by `artist`. */
    const tourDialog = ({ name, open, artist, parts, fail }) => ({
      name,
      form: true,
      open: async () => {
        await open();
        await nameField().waitFor(WAIT);
      },
      fill: async () => {
        runName = `Rough Road ${t.stamp}-${++runs}`;
        await nameField().fill(runName);
        await artist?.();
        await dialog().getByLabel("Start Date").fill("2031-11-01");
        await dialog().getByLabel("End Date").fill("2031-11-02");
      },
      kept: [nameField, () => runName],
      press: () => dialog().getByRole("button", { name: "Create Tour" }),
      failure: "Failed to create tour",
      records: madeTours(parts),
      perPress: 1 + (parts?.length ?? 0),
      // The device cannot keep what the backend refuses.
      fail: t.withFullDevice((answer) => answer(t.rest(fail), ["POST"])),
    });
    // The tour page's expense form, each case with a description (and receipt) of its own.
    let expenses = 0;
    let description = "";
    let receiptName = "";
    let choosing = false;
    const expenseForm = () =>
      page.locator("form", { has: page.getByText("Upload Receipt") });
    const descriptionField = () => expenseForm().getByLabel("Description");
    const openExpenseForm = async () => {
      await page.goto(`${site.url}/tour-detail?id=${t.tourId}`);
      await page.getByRole("button", { name: "Add Expense" }).click(WAIT);
      await descriptionField().waitFor(WAIT);
    };
    const fillExpense = async () => {
      description = `Rough taxi ${++expenses}`;
      receiptName = `rough-receipt-${t.stamp}-${expenses}.png`;
      await descriptionField().fill(description);
      await expenseForm().getByLabel("Amount (Net)").fill("18.40");
    };
    // The tour page's venue form ("Venues & Route"), each case a venue of its own name.
    let venues = 0;
    let venue = "";
    const venueForm = () => page.getByTestId("venue-form");
    const venueNameField = () => venueForm().getByLabel("Venue Name *");
    // The road list's diagnostics, copied: what reached the clipboard is counted, and the
    // clipboard is made to refuse while a case fails it.
    const clipboard = {
      copies: () => page.evaluate(() => window.__copies),
      refusing: (on) =>
        page.evaluate((v) => {
          window.__clipboardRefuses = v;
        }, on),
    };
    return {
      create: [
        tourDialog({
          name: "/tours › Create New Tour › Create Tour",
          open: async () => {
            await page.goto(
              `${site.url}/tours?artist=${encodeURIComponent(t.world.artist.name)}`,
            );
            await page.getByRole("button", { name: "New Tour" }).click(WAIT);
          },
          // The tour is made, then its budget: a refused budget leaves no tour behind.
          parts: ["budgets"],
          fail: "budgets",
        }),
        tourDialog({
          name: "/quelvar › Create New Tour › Create Tour",
          open: async () => {
            await page.goto(`${site.url}/quelvar`);
            await page
              .getByRole("button", { name: t.world.artist.name })
              .click(WAIT);
            await page.getByRole("button", { name: "New Tour" }).click(WAIT);
          },
          artist: () =>
            dialog().getByLabel("Artist Name").fill(t.world.artist.name),
          fail: "tours",
        }),
        tourDialog({
          name: "/on-the-road › Create New Tour › Create Tour",
          open: async () => {
            await page.goto(`${site.url}/on-the-road`);
            await page.getByRole("button", { name: "New Tour" }).click(WAIT);
          },
          artist: () =>
            dialog()
              .getByPlaceholder(/artist name/i)
              .fill(t.world.artist.name),
          fail: "tours",
        }),
        {
          name: "/on-the-road › page › Copy",
          open: async () => {
            await page
              .context()
              .grantPermissions(["clipboard-read", "clipboard-write"], {
                origin: site.url,
              });
            await page.goto(`${site.url}/on-the-road`);
            await page.getByText("OnTheRoad Debug").click(WAIT);
            await page.evaluate(() => {
              const real = navigator.clipboard.writeText.bind(
                navigator.clipboard,
              );
              window.__copies = 0;
              navigator.clipboard.writeText = async (text) => {
                if (window.__clipboardRefuses)
                  throw new DOMException(
                    "The clipboard is not available",
                    "NotAllowedError",
                  );
                await real(text);
                window.__copies++;
              };
            });
          },
          press: () => page.getByRole("button", { name: "Copy", exact: true }),
          notice: "Diagnostics copied to clipboard",
          failure: "Could not copy the diagnostics",
          records: clipboard.copies,
          fail: async () => {
            await clipboard.refusing(true);
            return { heal: () => clipboard.refusing(false) };
          },
        },
        {
          name: "/tour-detail › form › Add Expense",
          form: true,
          open: openExpenseForm,
          fill: fillExpense,
          kept: [descriptionField, () => description],
          press: () =>
            expenseForm().getByRole("button", { name: "Add Expense" }),
          failure: "Failed to save expense",
          records: t.count(
            "expenses",
            () =>
              `tour_id=eq.${t.tourId}&description=eq.${encodeURIComponent(description)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("expenses"), ["POST"]),
          ),
        },
        {
          name: "/tour-detail › form › Add Venue",
          form: true,
          open: async () => {
            await openVenueForm(t);
            await venueNameField().waitFor(WAIT);
          },
          fill: async () => {
            venue = `Rough Dome ${t.stamp}-${++venues}`;
            await venueForm().getByLabel("City *").fill("Hull");
            await venueForm().getByLabel("Show Date *").fill("2031-09-03");
            await venueNameField().fill(venue);
          },
          kept: [venueNameField, () => venue],
          press: () => venueForm().getByRole("button", { name: "Add Venue" }),
          failure: "Could not save the venue",
          records: t.count(
            "tour_dates",
            () => `tour_id=eq.${t.tourId}&name=eq.${encodeURIComponent(venue)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("tour_dates"), ["POST"]),
          ),
        },
        {
          name: "/tour-detail › form › Upload ReceiptClick to upload",
          open: async () => {
            // Each file chooser the press opens is given the case's receipt.
            if (!choosing)
              page.on("filechooser", (chooser) =>
                chooser
                  .setFiles({
                    name: receiptName,
                    mimeType: "image/png",
                    buffer: RECEIPT,
                  })
                  .catch(() => {}),
              );
            choosing = true;
            await openExpenseForm();
          },
          fill: fillExpense,
          kept: [descriptionField, () => description],
          press: () =>
            expenseForm().getByRole("button", { name: /^Upload Receipt/ }),
          failure: "Failed to process receipt",
          // The receipts stored under the case's file name.
          records: async () =>
            Number(
              adminSql(
                `select count(*) from storage.objects where bucket_id = 'uploads' and name like '%${receiptName}'`,
              ).trim(),
            ),
          fail: (answer) =>
            answer(/\/storage\/v1\/object\/uploads\//, ["POST", "PUT"]),
        },
      ],
    };
  },
});
