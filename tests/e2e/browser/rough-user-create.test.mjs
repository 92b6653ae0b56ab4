// The rough user's creates (rules in rough-user.mjs): every create of the table, a double click
// making one; refused where its page reports a failure; unanswered on the queued rider. The
// budget page's creates are in rough-user-create-budget.test.mjs, the tours' own creates in
// rough-user-create-tours.test.mjs.
import {
  createsFromFiles,
  roughUser,
  WAIT,
  insert,
  rows,
  seedMerchItem,
  seedRider,
  tourCreates,
  tourFixture,
} from "./rough-user.mjs";

roughUser("the rough user: every create once, failures said in words", {
  kinds: ["create"],
  // The budget page's creates have a file of their own, and so have the tours' own, the road
  // dashboard's and those that begin with a file.
  area: (name) =>
    !name.startsWith("/tour-budget ") &&
    !tourCreates(name) &&
    !createsFromFiles(name),
  seed: async (t) => {
    await insert("quelvar_day_sheet_templates", {
      tour_id: t.tourId,
      name: "Load-in day",
      template_data: {
        items: [
          { title: "Load in", start_time: "14:00", item_type: "general" },
        ],
      },
      created_by: t.admin.id,
    });
    // The artist's rider, saved as a template.
    await seedRider(t);
    // The comp row's item, there before any merch page reads the tour's stock.
    await seedMerchItem(t, "Rough Cap");
  },
  writes: (t) => {
    const { page, site } = t;
    let riderBands = 0;
    let riderArtist;
    // The tour dialogs: each case a tour of its own name.
    let runs = 0;
    let runName = "";
    const dialog = () => page.getByRole("dialog");
    const madeTours = () =>
      t.count("tours", () => `name=eq.${encodeURIComponent(runName)}`)();
    const tourDialog = (name, open) => ({
      name,
      open,
      fill: async () => {
        runName = `Rough Run ${t.stamp}-${++runs}`;
        await dialog().getByLabel("Tour Name").fill(runName);
        await dialog().getByLabel("Start Date").fill("2031-11-01");
        await dialog().getByLabel("End Date").fill("2031-11-02");
      },
      press: () => dialog().getByRole("button", { name: "Create Tour" }),
      records: madeTours,
    });
    let artistNo = 0;
    let artistName = "";
    t.madeArtists = [];
    const artistField = () =>
      page.getByRole("dialog").getByLabel("Artist name");
    let templates = 0;
    let templateName = "";
    const templateField = () => page.getByRole("dialog").getByLabel("Name");
    return {
      create: [
        {
          name: "/rider-detail › Templates › Save current as template…",
          open: async () => {
            await page.goto(
              `${site.url}/rider-detail?artist_id=${t.artistId}&artistName=${encodeURIComponent(t.world.artist.name)}`,
            );
            await page.getByRole("button", { name: "Templates" }).click(WAIT);
            await page
              .getByRole("menuitem", { name: "Save current as template…" })
              .click();
          },
          fill: async () => {
            templateName = `Rough Set ${++templates}`;
            await templateField().fill(templateName);
          },
          kept: [templateField, () => templateName],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Save template" }),
          notice: 'Template "Rough Set',
          failure: "Failed to save template",
          records: t.count(
            "rider_templates",
            () => `name=eq.${encodeURIComponent(templateName)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("rider_templates"), ["POST"]),
          ),
        },
        {
          name: "/artist-management › New artist › Add",
          form: true,
          open: async () => {
            await page.goto(`${site.url}/artist-management`);
            await page.getByRole("button", { name: "New artist" }).click(WAIT);
          },
          fill: async () => {
            artistName = `Rough Artist ${t.stamp}-${++artistNo}`;
            t.madeArtists.push(artistName);
            await artistField().fill(artistName);
          },
          kept: [artistField, () => artistName],
          press: () =>
            page.getByRole("dialog").getByRole("button", { name: "Add" }),
          notice: "Artist created successfully",
          records: t.count(
            "artists",
            () => `name=eq.${encodeURIComponent(artistName)}`,
          ),
        },
        tourDialog(
          "/artist-tours › Create New Tour › Create Tour",
          async () => {
            await page.goto(
              `${site.url}/artist-tours?artist=${encodeURIComponent(t.world.artist.name)}`,
            );
            await page.getByRole("button", { name: "New Tour" }).click(WAIT);
          },
        ),
        {
          name: "/rider-detail › page › Create Rider",
          queued: true,
          unanswered: true,
          // Each time an artist of its own, without a rider yet.
          open: async () => {
            const made = await tourFixture({
              artist: { name: `Rider Band ${t.stamp}-${++riderBands}` },
              members: [{ userId: t.admin.id }],
            });
            riderArtist = made.artist;
            t.extraArtists.push(made.artistId);
            await page.goto(
              `${site.url}/rider-detail?artist_id=${made.artistId}&artistName=${encodeURIComponent(made.artist.name)}`,
            );
            // The new artist's rights reach the page with its next pull.
            await t.shownAfterSync(
              page.getByRole("button", { name: "Create Rider" }),
            );
          },
          press: () => page.getByRole("button", { name: "Create Rider" }),
          shown: () => page.getByRole("tab", { name: "Overview" }),
          records: async () =>
            (
              await rows(
                "rider_packs",
                `artist_id=eq.${riderArtist.id}&is_artist_default=eq.true`,
              )
            ).length,
          fail: (answer) => answer(/\/rest\/v1\/rider_packs(\?|$)/, ["POST"]),
        },
        {
          name: "/quelvar-tour › Apply Day-Sheet Template › Apply to # shows",
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[0].date}`,
            );
            await page.getByTestId("dates-rail").waitFor(WAIT);
            await page.getByRole("button", { name: "Templates" }).click();
            await page
              .getByRole("menuitem", { name: "Apply Template" })
              .click();
            const apply = page.getByRole("dialog", {
              name: "Apply Day-Sheet Template",
            });
            await apply
              .getByRole("button", { name: /Load-in day/ })
              .click(WAIT);
            await apply.getByRole("radio", { name: /Show range/ }).check();
            await apply.getByLabel("To", { exact: true }).fill(t.shows[1].date);
          },
          press: () =>
            page
              .getByRole("dialog", { name: "Apply Day-Sheet Template" })
              .getByRole("button", { name: "Apply to 2 shows" }),
          // Pressed again once it answered, too: the same apply is not offered twice.
          pressAfter: true,
          answer: () =>
            page
              .getByRole("dialog", { name: "Apply Day-Sheet Template" })
              .getByText("Added 2 items across 2 shows."),
          records: t.count(
            "quelvar_schedule_items",
            () => `tour_id=eq.${t.tourId}&title=eq.Load%20in`,
          ),
          perPress: 2,
        },
        {
          name: "/merch-show › Venue concession › Add concession",
          open: async () => {
            await page.goto(
              `${site.url}/merch-show?tourDateId=${t.shows[1].id}`,
            );
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page
              .getByRole("button", { name: "+ Add concession" })
              .click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Percentage of gross").fill("15");
            await d.getByLabel("Notes (optional)").fill("Rough cut");
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Add concession" }),
          notice: "Concession added",
          records: t.count(
            "merch_concessions",
            () => `tour_date_id=eq.${t.shows[1].id}&notes=eq.Rough%20cut`,
          ),
        },
        {
          name: "/merch-show › Add comp › Log comp",
          open: async () => {
            await page.goto(
              `${site.url}/merch-show?tourDateId=${t.shows[1].id}`,
            );
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page.getByRole("button", { name: "+ Add comp" }).click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Item").selectOption({ label: "Rough Cap" });
            await d
              .getByPlaceholder(
                "e.g. Nick (support band), venue manager, press",
              )
              .fill("Rough comp");
          },
          press: () =>
            page.getByRole("dialog").getByRole("button", { name: "Log comp" }),
          notice: "Comp logged",
          records: t.count(
            "merch_stock_movements",
            () => `tour_date_id=eq.${t.shows[1].id}&notes=eq.Rough%20comp`,
          ),
        },
      ],
    };
  },
});
