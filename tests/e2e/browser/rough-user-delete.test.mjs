// The rough user's deletes (rules in rough-user.mjs): a double click on a delete and on its
// confirmation deletes once and says so once. Every delete here goes through the local queue: with
// the backend refusing, the record leaves the page at once, the page says the change is not on the
// backend yet and the backend keeps the record; once it answers, the delete lands once. Each row
// seeds the record it deletes. Unanswered on a representative set: the budget version's delete
// and the tour's tile.
import { roughUser, MORE_DELETES, WAIT, insert } from "./rough-user.mjs";
import { backend, serviceKey } from "./backend-session.mjs";
import { grantModules, linkModules } from "./module-member.mjs";

roughUser("the rough user: every delete once, failures said in words", {
  kinds: ["delete"],
  // The rider's deletes are rough-user-delete-rider's.
  area: (name) => !name.startsWith("/rider-detail ") && !MORE_DELETES(name),
  // The tours and dates the rows delete, one for each case.
  seed: async (t) => {
    t.spareTours = await insert(
      "tours",
      Array.from({ length: 7 }, (_, i) => ({
        artist_id: t.artistId,
        artist_name: t.world.artist.name,
        name: `Rough Gone ${t.stamp}-${i}`,
        status: "active",
        start_date: "2031-10-01",
        end_date: "2031-10-02",
      })),
    );
    t.spareDates = await insert(
      "tour_dates",
      ["2031-09-05", "2031-09-06", "2031-09-07", "2031-09-08"].map(
        (date, i) => ({
          tour_id: t.tourId,
          date,
          name: `Rough Spare ${t.stamp}-${i}`,
          city: "York",
          country: "GB",
          day_type: "show_day",
        }),
      ),
    );
    // The module pages show the tours linked to them, to an editor of their artist.
    await grantModules(t.admin, t.world.artist);
    await linkModules(t.spareTours.map((tour) => tour.id));
  },
  writes: (t) => {
    const { page, site } = t;
    const confirmed = () => page.getByTestId("confirm-ok");
    let seeded = 0;
    const name = (what) => `${what} ${t.stamp}-${++seeded}`;
    let snapshot;
    const openHistory = async () => {
      await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
      await page.getByRole("button", { name: "History" }).click(WAIT);
    };
    const history = () => page.getByRole("dialog", { name: "Version history" });
    const seedSnapshot = async () => {
      snapshot = name("Rough version");
      await insert("budget_snapshots", {
        tour_id: t.tourId,
        change_note: snapshot,
        is_auto: false,
        snapshot: {},
        created_by: t.admin.id,
      });
    };
    const snapshots = (query = "") =>
      t.count("budget_snapshots", () => `tour_id=eq.${t.tourId}${query}`);
    let tour;
    // Seeded before the page first syncs: a tour made later reaches it only with a full pull.
    const seedTour = async () => {
      tour = t.spareTours.shift();
    };
    const tourThere = t.count("tours", () => `id=eq.${tour.id}`);
    let artist;
    let date;
    const spareDate = () => {
      date = t.spareDates.shift();
    };
    const dateThere = t.count("tour_dates", () => `id=eq.${date.id}`);
    /** The tour page's venues tab, with the date to delete on it. */
    const venues = async () => {
      await page.goto(`${site.url}/tour-detail?id=${t.tourId}`);
      await page.getByRole("tab", { name: "Venues & Route" }).click(WAIT);
      await t.shownAfterSync(
        page.getByRole("button", { name: `Delete ${date.name}` }),
      );
    };
    // Neither the backend nor the device can take the delete: it fails at once, and is said.
    const refusedEverywhere = (table) =>
      t.withFullDevice((answer) => answer(t.rest(table), ["DELETE"]));
    return {
      delete: [
        {
          name: "/artist-management › page › Delete",
          open: async () => {
            artist = await t.ownArtist(name("Rough Leaving"));
            await t.artistTile(artist.name);
          },
          press: () =>
            page
              .getByTestId("artist-tile")
              .filter({ hasText: artist.name })
              .getByRole("button", { name: "Delete", exact: true }),
          confirm: confirmed,
          queued: true,
          records: t.count("artists", () => `id=eq.${artist.id}`),
          fail: (answer) => answer(t.rest("artists"), ["DELETE"]),
        },
        {
          name: "/tour-budget › Version history › Delete this version",
          open: async () => {
            await seedSnapshot();
            await openHistory();
            await history().getByText(snapshot).waitFor(WAIT);
          },
          press: () =>
            history()
              .getByTestId("version-row")
              .filter({ hasText: snapshot })
              .getByTitle("Delete this version"),
          confirm: confirmed,
          queued: true,
          records: () =>
            snapshots(`&change_note=eq.${encodeURIComponent(snapshot)}`)(),
          fail: (answer) => answer(t.rest("budget_snapshots"), ["DELETE"]),
          unanswered: true,
        },
        {
          name: "/tour-budget › Version history › Delete all",
          open: async () => {
            await backend(`/rest/v1/budget_snapshots?tour_id=eq.${t.tourId}`, {
              method: "DELETE",
              key: serviceKey(),
            });
            await seedSnapshot();
            await seedSnapshot();
            await openHistory();
            await history().getByText(snapshot).waitFor(WAIT);
          },
          removes: "all",
          press: () => history().getByRole("button", { name: "Delete all" }),
          confirm: confirmed,
          queued: true,
          notice: "All versions deleted",
          records: snapshots(),
          fail: (answer) => answer(t.rest("budget_snapshots"), ["DELETE"]),
        },
        {
          name: "/artist-tours › page › Delete <seeded>",
          open: async () => {
            await seedTour();
            await page.goto(
              `${site.url}/artist-tours?artist=${encodeURIComponent(t.world.artist.name)}`,
            );
            await t.shownAfterSync(
              page.getByRole("button", { name: `Delete ${tour.name}` }),
            );
          },
          press: () =>
            page.getByRole("button", { name: `Delete ${tour.name}` }),
          confirm: confirmed,
          queued: true,
          records: tourThere,
          fail: (answer) => answer(t.rest("tours"), ["DELETE"]),
          unanswered: true,
        },
        {
          name: "/quelvar-tour › page › Delete date",
          open: async () => {
            const date = t.spareDates.shift();
            t.spareDate = date.name;
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${date.date}`,
            );
            await t.shownAfterSync(
              page.getByTestId("date-card").filter({ hasText: date.name }),
            );
          },
          press: () =>
            page
              .getByTestId("date-card")
              .filter({ hasText: t.spareDate })
              .getByTitle("Delete date"),
          confirm: confirmed,
          queued: true,
          records: t.count(
            "tour_dates",
            () =>
              `tour_id=eq.${t.tourId}&name=eq.${encodeURIComponent(t.spareDate)}`,
          ),
          fail: (answer) => answer(t.rest("tour_dates"), ["DELETE"]),
        },
        {
          name: "/tour-detail › page › Move to Bin",
          open: async () => {
            await seedTour();
            await page.goto(`${site.url}/tour-detail?id=${tour.id}`);
            await t.shownAfterSync(
              page.getByRole("button", { name: "Move to Bin" }),
            );
          },
          press: () => page.getByRole("button", { name: "Move to Bin" }),
          confirm: confirmed,
          // Binned: the tour stays, marked deleted.
          records: t.count(
            "tours",
            () => `id=eq.${tour.id}&deleted_at=is.null`,
          ),
          failure: "Could not move the tour to the bin",
          fail: t.withFullDevice((answer) =>
            answer(t.rest("tours"), ["PATCH"]),
          ),
        },
        {
          name: "/on-the-road › page › Delete",
          open: async () => {
            await seedTour();
            await page.goto(
              `${site.url}/on-the-road?artist=${encodeURIComponent(t.world.artist.name)}`,
            );
            await t.shownAfterSync(page.getByText(tour.name));
          },
          press: () =>
            // The tour's card: its name's button and the delete beside it.
            page
              .getByRole("button", { name: tour.name })
              .locator("xpath=..")
              .getByTitle("Delete", { exact: true }),
          confirm: confirmed,
          records: tourThere,
          failure: "Could not delete the tour",
          fail: refusedEverywhere("tours"),
        },
        {
          name: "/tour-detail › page › Delete <seeded>",
          open: async () => {
            spareDate();
            await venues();
          },
          press: () =>
            page.getByRole("button", { name: `Delete ${date.name}` }),
          confirm: confirmed,
          records: dateThere,
          queued: true,
          fail: (answer) => answer(t.rest("tour_dates"), ["DELETE"]),
        },
      ],
    };
  },
});
