// The rough user's edits on the tour's day page (rules in rough-user.mjs): refused where the page
// reports a failure, unanswered on the hotel and the venue details, and Enter pressed twice in
// their forms saving once.
import { roughUser, MORE_EDITS, WAIT } from "./rough-user.mjs";

roughUser("the rough user: every edit on the day page once", {
  kinds: ["edit"],
  area: (name) => name.startsWith("/quelvar-tour ") && !MORE_EDITS(name),
  writes: (t) => {
    const { page, site } = t;
    // Each case saves a label of its own.
    let edits = 0;
    let dayLabel = "";
    const dialog = () => page.getByRole("dialog");
    const dayLabelField = () => dialog().getByLabel("Show Day label");
    return {
      edit: [
        {
          name: "/quelvar-tour › Day type colours › Save changes",
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[0].date}`,
            );
            await page
              .getByRole("button", { name: "Day type colours" })
              .click(WAIT);
          },
          fill: async () => {
            dayLabel = `Rough Night ${++edits}`;
            await dayLabelField().fill(dayLabel);
          },
          kept: [dayLabelField, () => dayLabel],
          press: () => dialog().getByRole("button", { name: "Save changes" }),
          failure: "Could not save the day types",
          records: t.count(
            "day_type_overrides",
            () =>
              `artist_id=eq.${t.artistId}&label=eq.${encodeURIComponent(dayLabel)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("day_type_overrides"), ["POST", "PATCH"]),
          ),
        },
        {
          name: "/quelvar-tour › Accommodation › Add",
          form: true,
          unanswered: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[0].date}`,
            );
            await page
              .getByRole("tab", { name: "Hotels & Travel" })
              .click(WAIT);
            await page
              .getByRole("region", { name: "Hotels", exact: true })
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByLabel("Property Name")
              .fill("Rough Inn"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Accommodation" })
                .getByLabel("Property Name"),
            "Rough Inn",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the hotel",
          records: t.count(
            "accommodations",
            () => `tour_id=eq.${t.tourId}&property_name=eq.Rough%20Inn`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(/\/rest\/v1\/accommodations(\?|$)/, ["POST", "PATCH"]),
          ),
        },
        {
          name: "/quelvar-tour › Venue Detail › Add",
          form: true,
          unanswered: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[1].date}`,
            );
            await page
              .getByRole("tab", { name: "Venue", exact: true })
              .click(WAIT);
            const section = page.getByRole("region", {
              name: "Venue Details",
              exact: true,
            });
            await section
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByLabel("Address")
              .fill("1 Rough Street, Leeds"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Venue Detail" })
                .getByLabel("Address"),
            "1 Rough Street, Leeds",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the venue details",
          records: t.count(
            "quelvar_venue_details",
            () =>
              `tour_id=eq.${t.tourId}&address=eq.${encodeURIComponent("1 Rough Street, Leeds")}`,
          ),
          fail: t.withFullDevice((answer) =>
            answer(/\/rest\/v1\/quelvar_venue_details(\?|$)/, [
              "POST",
              "PATCH",
            ]),
          ),
        },
      ],
    };
  },
});
