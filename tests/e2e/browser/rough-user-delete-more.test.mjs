// The rough user's deletes that only an application administrator is offered, and the account's
// own deletion (rules in rough-user.mjs). The tour bin's and the tour page's deletes go through
// the local queue: with the backend refusing, the tour leaves the page at once, the page says the
// change waits, and the backend keeps the tour with every record of it until it answers. The
// account's deletion is one request: a double click on it and on both its confirmations deletes
// the account once, and the double click on the first never answers the second; refused, it says
// why and the account is whole and still signed in. A bin's delete that neither the device nor
// the backend can take is said, and the tour stays listed.
import assert from "node:assert/strict";
import {
  roughUser,
  MORE_DELETES,
  WAIT,
  asAdministrator,
  binRow,
  eventually,
  insert,
  openBin,
  rows,
} from "./rough-user.mjs";
import { adminSql, signUp } from "./backend-session.mjs";

roughUser(
  "the rough user: an administrator's deletes once, said when refused",
  {
    kinds: ["delete"],
    area: MORE_DELETES,
    seed: async (t) => {
      await asAdministrator(t);
      const tours = (what, extra, n = 2) =>
        insert(
          "tours",
          Array.from({ length: n }, (_, i) => ({
            artist_id: t.artistId,
            artist_name: t.world.artist.name,
            name: `Rough ${what} ${t.stamp}-${i}`,
            start_date: "2031-10-01",
            end_date: "2031-10-02",
            ...extra,
          })),
        );
      t.binned = await tours(
        "Binned",
        { status: "deleted", deleted_at: new Date().toISOString() },
        3,
      );
      t.stuck = t.binned.pop();
      // A tour deleted from its page goes with its dates and its day's schedule.
      t.doomed = await tours("Doomed", { status: "active" });
      for (const tour of t.doomed) {
        const dates = await insert(
          "tour_dates",
          ["2031-10-01", "2031-10-02"].map((date) => ({
            tour_id: tour.id,
            date,
            name: `Rough Stop ${date}`,
            city: "York",
            country: "GB",
            day_type: "show_day",
          })),
        );
        await insert("quelvar_schedule_items", {
          tour_id: tour.id,
          tour_date_id: dates[0].id,
          title: "Rough soundcheck",
          start_time: "16:00",
        });
      }
    },
    more: (t, { it }) => {
      it("a bin's delete that neither the device nor the backend can take is said, and the tour stays listed", () =>
        t.explained("bin delete refused everywhere", async () => {
          const { page } = t;
          await openBin(t, t.stuck);
          const row = binRow(t, t.stuck);
          await t.watchNotices();
          const failing = await t.withFullDevice((answer) =>
            answer(t.rest("tours"), ["DELETE"]),
          )(t.refuse);
          try {
            await row.getByRole("button", { name: "Delete Forever" }).click();
            await page.getByTestId("confirm-ok").click();
            await t.noticeShown("Could not delete the tour");
            assert.equal(await row.count(), 1, "the tour is still listed");
            assert.equal(
              await t.count("tours", () => `id=eq.${t.stuck.id}`)(),
              1,
              "the backend keeps it",
            );
          } finally {
            await failing.heal();
          }
        }));
    },
    writes: (t) => {
      const { page, site } = t;
      const confirmed = () => page.getByTestId("confirm-ok");
      const restAll = /\/rest\/v1\/[a-z_]+(\?|$)/;
      let binned;
      let doomed;
      /** The tour with every record of it the page deletes, as the backend holds them. */
      const tourWithRecords = async () =>
        (
          await Promise.all([
            rows("tours", `id=eq.${doomed.id}`),
            rows("tour_dates", `tour_id=eq.${doomed.id}`),
            rows("quelvar_schedule_items", `tour_id=eq.${doomed.id}`),
          ])
        ).flat().length;
      let account;
      let accounts = 0;
      // The file's own user until the first account is made; every case ends with its account gone.
      let signedIn = true;
      const accountButton = () =>
        page.getByRole("button", { name: "Delete Account" });
      const confirmOf = (label) =>
        page.getByTestId("confirm-ok").filter({ hasText: label });
      /** The profile page of a new account of its own, signed in on the page. */
      const ownAccount = async () => {
        account = {
          email: `rough-leaving-${t.stamp}-${++accounts}@example.test`,
          password: "Rough-Pass1",
        };
        Object.assign(account, await signUp(account.email, account.password));
        if (signedIn) {
          await page.goto(`${site.url}/profile`);
          await page.getByRole("button", { name: "Sign Out" }).click(WAIT);
          await page.getByRole("button", { name: "Sign In" }).waitFor(WAIT);
          signedIn = false;
        }
        await page.goto(`${site.url}/landing`);
        await page.getByLabel("Email").fill(account.email);
        await page
          .getByLabel("Password", { exact: true })
          .fill(account.password);
        const signInButton = page.getByRole("button", { name: "Sign In" });
        await signInButton.click();
        // A sign-in whose answer came after the page's request limit (a busy machine) is tried
        // offline and refused: pressed again, it meets the backend.
        await eventually(
          async () => {
            if (new URL(page.url()).pathname === "/") return true;
            if (await page.getByText("Invalid email or password").isVisible())
              await signInButton.click().catch(() => {});
            return false;
          },
          Boolean,
          "signed in",
          t.POLL,
        );
        await page.goto(`${site.url}/profile`);
        await accountButton().waitFor(WAIT);
      };
      return {
        delete: [
          {
            name: "/tour-bin › page › Delete Forever",
            open: async () => {
              binned = t.binned.shift();
              await openBin(t, binned);
            },
            press: () =>
              binRow(t, binned).getByRole("button", { name: "Delete Forever" }),
            confirm: confirmed,
            queued: true,
            records: t.count("tours", () => `id=eq.${binned.id}`),
            fail: (answer) => answer(t.rest("tours"), ["DELETE"]),
          },
          {
            name: "/quelvar-tour › page › Delete Tour",
            open: async () => {
              doomed = t.doomed.shift();
              await page.goto(`${site.url}/quelvar-tour?id=${doomed.id}`);
              await t.shownAfterSync(
                page.getByRole("button", { name: "Delete Tour" }),
              );
            },
            press: () => page.getByRole("button", { name: "Delete Tour" }),
            confirm: () =>
              page
                .getByRole("dialog")
                .getByRole("button", { name: "Delete Permanently" }),
            removes: "all",
            queued: true,
            records: tourWithRecords,
            fail: (answer) => answer(restAll, ["DELETE"]),
          },
          // Last: a deleted account is signed out, its notice gone with the page.
          // A server function has no request limit: it is driven refused only.
          {
            name: "/profile › page › Delete Account",
            open: ownAccount,
            // The account's button, then the first of its two confirmations.
            press: () => ({
              dblclick: async () => {
                await accountButton().dblclick();
                await confirmOf("Continue").dblclick(WAIT);
              },
              click: async () => {
                await accountButton().click(WAIT);
                await confirmOf("Continue").click(WAIT);
              },
            }),
            confirm: () => confirmOf("Delete My Account"),
            removes: "all",
            failure: "Failed to delete account",
            // The sign-in and the profile: an account is either whole or gone.
            records: async () =>
              Number(
                adminSql(
                  `select count(*) from auth.users where id = '${account.id}'`,
                ).trim(),
              ) + (await rows("profiles", `id=eq.${account.id}`)).length,
            fail: (answer) =>
              answer(/\/functions\/v1\/delete-account/, ["POST"]),
          },
        ],
      };
    },
  },
);
