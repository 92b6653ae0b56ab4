// The rough user's edits (rules in rough-user.mjs): refused where the page reports a failure, and
// unanswered on the advance form. The tour's day page's edits are in rough-user-edit-day.test.mjs.
import {
  roughUser,
  MORE_EDITS,
  WAIT,
  eventually,
  insert,
  seedRider,
} from "./rough-user.mjs";
import { backend, serviceKey } from "./backend-session.mjs";

roughUser("the rough user: every edit once, failures said in words", {
  kinds: ["edit"],
  // The tour's day page has a file of its own.
  area: (name) => !name.startsWith("/quelvar-tour ") && !MORE_EDITS(name),
  seed: async (t) => {
    const pack = await seedRider(t);
    await insert("budgets", {
      tour_id: t.tourId,
      name: "Default Budget",
      is_default: true,
    });
    await insert("rider_custom_sections", {
      rider_pack_id: pack.id,
      title: "Rough Notes",
    });
  },
  writes: (t) => {
    const { page, site } = t;
    const openAdvance = async () => {
      await page.goto(`${site.url}/advance?tourId=${t.tourId}`);
      await page.getByRole("button", { name: "New thread" }).waitFor(WAIT);
    };
    let renamed = 0;
    let newName = "";
    // Each case of the single-record edits saves a value of its own.
    let edits = 0;
    let scenarioName = "";
    let fee = "";
    const dialog = () => page.getByRole("dialog");
    const scenarioField = () => dialog().getByLabel("New Name *");
    const feeField = () => dialog().getByLabel("Fee per transaction");
    let sectionTitle = "";
    const sectionField = () => page.getByLabel("Section name");
    const riderPage = () =>
      page.goto(
        `${site.url}/rider-detail?artist_id=${t.artistId}&artistName=${encodeURIComponent(t.world.artist.name)}`,
      );
    let firstName = "";
    const firstNameField = () => page.getByLabel("First Name");
    return {
      edit: [
        {
          name: "/rider-detail › page › Rename section",
          open: async () => {
            await riderPage();
            await page
              .getByRole("tab", { name: /^Rough (Notes|Part \d+)$/ })
              .click(WAIT);
            await page
              .getByRole("button", { name: "Rename section" })
              .click(WAIT);
          },
          fill: async () => {
            sectionTitle = `Rough Part ${++edits}`;
            await sectionField().fill(sectionTitle);
          },
          kept: [sectionField, () => sectionTitle],
          // The name is saved by Enter in its field.
          press: () => ({ click: () => sectionField().press("Enter") }),
          failure: "Could not rename the section",
          records: t.count(
            "rider_custom_sections",
            () =>
              `rider_pack_id=eq.${t.riderPack.id}&title=eq.${encodeURIComponent(sectionTitle)}`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("rider_custom_sections"), ["POST", "PATCH"]),
          ),
        },
        {
          name: "/profile › page › Save Changes",
          open: async () => {
            await page.goto(`${site.url}/profile`);
            // Typing waits for the stored profile to be shown: it would replace what was typed.
            await eventually(
              () => page.getByLabel("Email").inputValue(),
              (v) => v === t.admin.email,
              "the profile shown",
              t.POLL,
            );
          },
          fill: async () => {
            firstName = `Rough${++edits}`;
            await firstNameField().fill(firstName);
          },
          kept: [firstNameField, () => firstName],
          press: () => page.getByRole("button", { name: "Save Changes" }),
          notice: "Profile updated successfully",
          failure: "Failed to update profile",
          records: t.count(
            "profiles",
            () =>
              `id=eq.${t.admin.id}&full_name=like.${encodeURIComponent(`${firstName}*`)}`,
          ),
          fail: (answer) => answer(t.rest("profiles"), ["POST", "PATCH"]),
        },
        {
          name: "/tour-budget › page › Rename scenario",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${t.tourId}`);
            await page.getByTitle("Rename scenario").click(WAIT);
          },
          fill: async () => {
            scenarioName = `Rough Plan ${++edits}`;
            await scenarioField().fill(scenarioName);
          },
          kept: [scenarioField, () => scenarioName],
          press: () => dialog().getByRole("button", { name: "Rename" }),
          failure: "Could not rename the scenario",
          records: t.count(
            "budgets",
            () =>
              `tour_id=eq.${t.tourId}&name=eq.${encodeURIComponent(scenarioName)}`,
          ),
          fail: t.withFullDevice((answer) =>
            answer(t.rest("budgets"), ["POST", "PATCH"]),
          ),
        },
        {
          name: "/merch-show › Card processor fee › Save",
          open: async () => {
            await page.goto(
              `${site.url}/merch-show?tourDateId=${t.shows[0].id}`,
            );
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page
              .getByRole("button", { name: /^(Add card fee|.+ · [\d.]+%)$/ })
              .click(WAIT);
          },
          fill: async () => {
            fee = `1.${50 + ++edits}`;
            await feeField().fill(fee);
          },
          kept: [feeField, () => fee],
          press: () => dialog().getByRole("button", { name: "Save" }),
          notice: "Card fee saved",
          failure: "Could not save",
          records: t.count(
            "tours",
            () => `id=eq.${t.tourId}&card_processor_fee_percentage=eq.${fee}`,
          ),
          fail: t.withFullDevice((answer) =>
            answer(t.rest("tours"), ["PATCH"]),
          ),
        },
        {
          name: "/artist-management › page › Rename",
          open: async () => {
            const artist = await t.ownArtist(
              `Rough Named ${t.stamp}-${++renamed}`,
            );
            newName = `Rough Renamed ${t.stamp}-${renamed}`;
            const tile = await t.artistTile(artist.name);
            await tile
              .getByRole("button", { name: "Rename", exact: true })
              .click();
            await page
              .getByRole("dialog")
              .getByLabel("Artist name")
              .fill(newName);
          },
          press: () =>
            page.getByRole("dialog").getByRole("button", { name: "Update" }),
          records: t.count(
            "artists",
            () => `name=eq.${encodeURIComponent(newName)}`,
          ),
        },
        {
          name: "/advance › Edit Advance Form Templates › Save Template",
          open: async () => {
            // Each run saves the same form anew: what an earlier run saved is gone.
            await backend(
              `/rest/v1/advance_form_templates?tour_id=eq.${t.tourId}&name=eq.production`,
              { method: "DELETE", key: serviceKey() },
            );
            await openAdvance();
            await page.getByRole("button", { name: "Edit Forms" }).click();
            const title = page.getByRole("dialog").getByLabel("Form Title");
            const before = await title.inputValue();
            await page
              .getByRole("dialog")
              .getByRole("tab", { name: "Production" })
              .click();
            // The tab's own form replaces the fields after the click renders: typing before
            // then would land in the form being replaced.
            await eventually(
              () => title.inputValue(),
              (value) => value !== before,
              "the Production form shown",
              { timeoutMs: 20_000, intervalMs: 100 },
            );
          },
          fill: () =>
            page.getByRole("dialog").getByLabel("Form Title").fill("Hot Food"),
          kept: [
            () => page.getByRole("dialog").getByLabel("Form Title"),
            "Hot Food",
          ],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Save Template" }),
          failure: "Could not save template",
          unanswered: true,
          records: t.count(
            "advance_form_templates",
            () =>
              `tour_id=eq.${t.tourId}&name=eq.production&title=eq.Hot%20Food`,
          ),
          fail: (answer) =>
            answer(/\/rest\/v1\/advance_form_templates(\?|$)/, [
              "POST",
              "PATCH",
            ]),
        },
      ],
    };
  },
});
