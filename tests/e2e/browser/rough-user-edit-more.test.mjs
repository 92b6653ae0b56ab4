// The rough user's edits of the tour bin, the module sharing, the advance page, the rider's stage
// plot and the connected mailboxes (rules in rough-user.mjs). The file's user is an application
// administrator: the bin and the module sharing are offered to administrators only. Restoring a
// tour and sharing it with a module go through the local queue; a sync that cannot read (refused,
// or unanswered past the request limit), and channels that neither the backend nor the device
// can take, are said in words.
import assert from "node:assert/strict";
import {
  roughUser,
  MORE_EDITS,
  WAIT,
  asAdministrator,
  binRow,
  eventually,
  insert,
  openBin,
  seedRiderPack,
  tourFixture,
} from "./rough-user.mjs";

/** A stage plot with a keyboard on it: the channel list proposes "Keys L" and "Keys R". */
const KEYBOARD_PLOT = {
  objects: [
    {
      id: "rough-keys",
      type: "svg_icon",
      iconId: "keyboard-1",
      x: 100,
      y: 100,
      width: 80,
      height: 40,
    },
  ],
  grayscale: false,
};

roughUser("the rough user: an administrator's edits once, failures said", {
  kinds: ["edit"],
  area: MORE_EDITS,
  seed: async (t) => {
    await asAdministrator(t);
    t.binned = await insert(
      "tours",
      [0, 1].map((i) => ({
        artist_id: t.artistId,
        artist_name: t.world.artist.name,
        name: `Rough Binned ${t.stamp}-${i}`,
        status: "deleted",
        deleted_at: new Date().toISOString(),
      })),
    );
    // The modules the tour is in already: each case shares it with one more.
    await insert(
      "tour_module_links",
      ["budgeting", "quelvar"].map((module_name) => ({
        tour_id: t.tourId,
        module_name,
      })),
    );
    // A rider of its own per case, its plot drawn and nothing on its channel list yet.
    t.riders = [];
    for (let i = 0; i < 3; i++) {
      const { artist } = await tourFixture({
        artist: {
          name: `Rough Plotter ${t.stamp}-${i}`,
          owner_email: t.admin.email,
        },
        members: [{ userId: t.admin.id }],
      });
      t.extraArtists.push(artist.id);
      t.riders.push({ artist, pack: await seedRiderPack(artist) });
    }
    for (const { pack } of t.riders.slice(0, 2))
      await insert("rider_stage_plots", {
        rider_pack_id: pack.id,
        canvas_json: KEYBOARD_PLOT,
      });
  },
  writes: (t) => {
    const { page, site } = t;
    const dialog = () => page.getByRole("dialog");
    let binned;
    /** The sharing dialog's row: the tour shared with one more module, through the queue. */
    const sharing = (path, open, module) => ({
      name: `${path} › Use <name> in other modules? › Save Changes`,
      open: async () => {
        await open();
        await dialog().getByLabel(module).check(WAIT);
      },
      press: () => dialog().getByRole("button", { name: "Save Changes" }),
      queued: true,
      records: t.count(
        "tour_module_links",
        () => `tour_id=eq.${t.tourId}&module_name=not.is.null`,
      ),
      fail: (answer) => answer(t.rest("tour_module_links"), ["POST"]),
    });
    let rider;
    /** A rider's page on `tab`, its `control` shown: the next rider with a plot unless given. */
    const riderPage = async (tab, control, which = t.riders.shift()) => {
      rider = which;
      await page.goto(
        `${site.url}/rider-detail?artist_id=${rider.artist.id}&artistName=${encodeURIComponent(rider.artist.name)}`,
      );
      const tabButton = page.getByRole("tab", { name: tab });
      await t.shownAfterSync(tabButton);
      await tabButton.click();
      await t.shownAfterSync(control());
    };
    const fromPlot = () => page.getByRole("button", { name: "Sync from plot" });
    const addFromPlot = () => dialog().getByRole("button", { name: "Add 2" });
    const linkedChannels = t.count(
      "rider_channels",
      () =>
        `rider_pack_id=eq.${rider.pack.id}&linked_plot_object_id=eq.rough-keys`,
    );
    const profileWith = (label) => async () => {
      await page.goto(`${site.url}/profile`);
      await page.getByRole("button", { name: label }).waitFor(WAIT);
    };
    // The provider's consent page hands the app's own callback page a code at once; this
    // backend has no mailbox provider set up, so every attempt fails there and is said.
    let attempts = 0;
    const consentGivesCode = async () => {
      if (!t.consentRouted) {
        t.consentRouted = true;
        page.on("request", (r) => {
          if (r.url().includes("/functions/v1/connect-email-provider"))
            attempts += 1;
        });
        await page.context().route(/accounts\.google\.com/, (route) =>
          route.fulfill({
            status: 302,
            headers: { location: `${site.url}/oauth-callback?code=rough-code` },
          }),
        );
      }
      await profileWith("Connect Gmail")();
    };
    return {
      edit: [
        {
          name: "/tour-bin › page › Restore",
          open: async () => {
            binned = t.binned.shift();
            await openBin(t, binned);
          },
          press: () =>
            binRow(t, binned).getByRole("button", { name: "Restore" }),
          queued: true,
          records: t.count(
            "tours",
            () => `id=eq.${binned.id}&status=eq.planning&deleted_at=is.null`,
          ),
          fail: (answer) => answer(t.rest("tours"), ["PATCH"]),
        },
        sharing(
          "/tours",
          async () => {
            await page.goto(
              `${site.url}/tours?artist=${encodeURIComponent(t.world.artist.name)}`,
            );
            const enable = page.getByRole("button", { name: "Enable Modules" });
            await t.shownAfterSync(enable);
            await enable.click();
          },
          "On The Road",
        ),
        sharing(
          "/quelvar-tour",
          async () => {
            await page.goto(`${site.url}/quelvar-tour?id=${t.tourId}`);
            const manage = page.getByRole("button", { name: "Manage Modules" });
            await t.shownAfterSync(manage);
            await manage.click();
          },
          "Merch",
        ),
        {
          name: "/advance › page › Sync",
          open: async () => {
            await page.goto(`${site.url}/advance?tourId=${t.tourId}`);
            await page
              .getByRole("button", { name: "New thread" })
              .waitFor(WAIT);
          },
          press: () => page.getByRole("button", { name: "Sync", exact: true }),
          failure: "Could not sync",
          // A sync re-reads: it stores nothing.
          records: async () => 0,
          perPress: 0,
          fail: (answer) =>
            answer(/\/rest\/v1\/advance_[a-z_]+(\?|$)/, ["GET"]),
          unanswered: true,
        },
        {
          name: "/rider-detail › page › Sync from plot",
          open: () => riderPage("Channel List", fromPlot),
          // The dialog's proposal for the plot's keyboard, added.
          press: () => ({
            dblclick: async () => {
              await fromPlot().dblclick();
              await addFromPlot().dblclick(WAIT);
            },
            click: async () => {
              await fromPlot().click();
              await addFromPlot().click(WAIT);
            },
          }),
          records: linkedChannels,
          perPress: 2,
        },
        {
          name: "/rider-detail › page › Sync channels from stage plot",
          open: async () => {
            await riderPage("Channel List", fromPlot);
            await fromPlot().click();
          },
          press: addFromPlot,
          failure: "Could not add the channels",
          records: linkedChannels,
          perPress: 2,
          // Neither the backend nor the device can take them.
          fail: t.withFullDevice((answer) =>
            answer(t.rest("rider_channels"), ["POST"]),
          ),
        },
        {
          name: "/rider-detail › page › Save Stage Plot",
          // The rider without a plot: its first save makes it.
          open: () =>
            riderPage(
              "Stage Plot",
              () => page.getByRole("button", { name: "Save Stage Plot" }),
              t.riders.pop(),
            ),
          press: () => page.getByRole("button", { name: "Save Stage Plot" }),
          notice: "Stage plot saved",
          records: t.count(
            "rider_stage_plots",
            () => `rider_pack_id=eq.${rider.pack.id}`,
          ),
        },
        {
          name: "/profile › page › Connect Gmail",
          open: consentGivesCode,
          press: () => page.getByRole("button", { name: "Connect Gmail" }),
          // One attempt to connect, and its failure said once.
          records: async () => attempts,
          notice: "Connection failed",
        },
        {
          name: "/profile › page › Connect Outlook",
          open: profileWith("Connect Outlook"),
          press: () => page.getByRole("button", { name: "Connect Outlook" }),
          notice: "Microsoft/Outlook connection coming soon",
          // Not offered yet: nothing is stored.
          records: t.count(
            "email_connections",
            () => `user_id=eq.${t.admin.id}&provider=eq.microsoft`,
          ),
          perPress: 0,
        },
      ],
    };
  },
  more: (t, { it }) => {
    it("the advance recipients: a save the backend refuses is said, keeps what was typed, and is saved by the next try", () =>
      t.explained("advance recipients", async () => {
        const { page, site } = t;
        await page.goto(`${site.url}/advance?tourId=${t.tourId}`);
        const field = page
          .getByRole("article", { name: "General advance" })
          .getByLabel("General recipients");
        await t.shownAfterSync(field);
        const typed = `rough-${t.stamp}@venue.example`;
        const saved = t.count(
          "advance_contact_groups",
          () =>
            `tour_id=eq.${t.tourId}&general_contacts=eq.${encodeURIComponent(typed)}`,
        );
        await t.watchNotices();
        const refused = await t.refuse(t.rest("advance_contact_groups"), [
          "POST",
          "PATCH",
        ]);
        try {
          await field.fill(typed);
          await field.blur();
          await t.noticeShown("Could not save the recipients");
          await page.waitForLoadState("networkidle");
          assert.equal(await field.inputValue(), typed);
          assert.equal(await saved(), 0);
        } finally {
          await refused.heal();
        }
        // Leaving the field again saves what it holds.
        await field.focus();
        await field.blur();
        await eventually(
          saved,
          (n) => n === 1,
          "saved once it answers",
          t.POLL,
        );
      }));
  },
});
