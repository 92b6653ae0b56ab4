// The rough user's forms sent by Enter (rules in rough-user.mjs): Enter pressed twice in quick
// succession in a form that writes makes one write, whether the form closes when it is done or
// shows what it sent. Each case counts what reached the backend: the records made, or the
// requests a form sends when its write is not a record the user can read back.
import assert from "node:assert/strict";
import {
  roughUser,
  WAIT,
  eventually,
  insert,
  openVenueForm,
  rows,
  within,
} from "./rough-user.mjs";
import { backend, serviceKey } from "./backend-session.mjs";

roughUser("the rough user: a form sent by Enter twice writes once", {
  kinds: [],
  writes: () => ({}),
  // The tour's page opens to an editor of its artist.
  seed: (t) =>
    insert("artist_permissions", {
      user_email: t.admin.email,
      artist_id: t.artistId,
      artist_name: t.world.artist.name,
      permission_level: "editor",
    }),
  more: (t, { it }) => {
    const { page, site, POLL } = t;
    /** Requests the page sends matching `url` and `method`, counted from now on. */
    const sent = (url, method) => {
      let n = 0;
      page.on("request", (r) => {
        if (r.method() === method && url.test(r.url())) n += 1;
      });
      return async () => n;
    };
    let crewArtist;
    // Each: where the form is (`open`, giving the field Enter is pressed in, filled), and what
    // it writes (`made`: a count that grows by one per write).
    const FORMS = [
      {
        name: "a schedule item",
        open: async () => {
          await page.goto(
            `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[0].date}`,
          );
          await page.getByTestId("dates-rail").waitFor(WAIT);
          await page
            .getByRole("region", { name: "Schedule" })
            .getByRole("button", { name: "Add", exact: true })
            .click(WAIT);
          const form = page.getByRole("form", { name: "Add schedule item" });
          await form.getByLabel("Start Time").fill("16:00");
          const title = form.getByLabel("Title");
          await title.fill("Rough soundcheck");
          return title;
        },
        made: t.count(
          "quelvar_schedule_items",
          () => `tour_id=eq.${t.tourId}&title=eq.Rough%20soundcheck`,
        ),
      },
      {
        name: "a tour's venue",
        open: async () => {
          const form = await openVenueForm(t);
          await form.getByLabel("City *").fill("Hull");
          await form.getByLabel("Show Date *").fill("2031-09-03");
          const name = form.getByLabel("Venue Name *");
          await name.fill("Rough Dome");
          return name;
        },
        made: t.count(
          "tour_dates",
          () => `tour_id=eq.${t.tourId}&name=eq.Rough%20Dome`,
        ),
      },
      {
        name: "an artist",
        open: async () => {
          await page.goto(`${site.url}/artist-management`);
          await page.getByRole("button", { name: "New artist" }).click(WAIT);
          const name = page.getByRole("dialog").getByLabel("Artist name");
          const artist = `Rough Enter Artist ${t.stamp}`;
          t.madeArtists = [...(t.madeArtists ?? []), artist];
          await name.fill(artist);
          return name;
        },
        made: t.count(
          "artists",
          () =>
            `name=eq.${encodeURIComponent(`Rough Enter Artist ${t.stamp}`)}`,
        ),
      },
      {
        name: "a crew member",
        open: async () => {
          crewArtist ??= await t.ownArtist(`Rough Crew Band ${t.stamp}`);
          const tile = await t.artistTile(crewArtist.name);
          await tile.locator(".font-semibold").click();
          const details = page.getByRole("dialog");
          await details.getByRole("tab", { name: "Crew" }).click(WAIT);
          await details.getByRole("button", { name: "Add Crew" }).click(WAIT);
          const name = details.getByLabel("Crew Name *");
          await name.fill("Rough Roadie");
          return name;
        },
        made: async () =>
          (
            await rows(
              "crew_members",
              `artist_name=eq.${encodeURIComponent(crewArtist.name)}&crew_name=eq.Rough%20Roadie`,
            )
          ).length,
      },
      {
        name: "a venue proposed to the directory",
        open: async () => {
          await page.goto(`${site.url}/venues/submit`);
          await page
            .getByRole("heading", { name: "Add a venue" })
            .waitFor(WAIT);
          await page
            .getByLabel("Your email *")
            .fill(`rough-venue-${t.stamp}@example.test`);
          await page.getByLabel("Venue name *").fill("Rough Hall");
          const city = page.getByLabel("City *");
          await city.fill("Hull");
          return city;
        },
        count: () => sent(/\/rest\/v1\/rpc\/public_submit_venue/, "POST"),
      },
      {
        name: "the password of a shared budget",
        open: async () => {
          const [budget] = await insert("budgets", {
            tour_id: t.tourId,
            name: "Default Budget",
            is_default: true,
          });
          const made = await backend("/functions/v1/share-budget-token", {
            method: "POST",
            token: t.admin.token,
            body: {
              action: "create",
              tour_id: t.tourId,
              scenario_id: budget.id,
              share_options: {},
              password: "rough door",
              is_locked: false,
              expires_in: "7d",
            },
          });
          assert.ok(made.json?.url, JSON.stringify(made.json));
          const link = new URL(made.json.url);
          await page.goto(`${site.url}/budget-share${link.search}`);
          const password = page.getByLabel("Password");
          await password.fill("rough door");
          return password;
        },
        count: () => sent(/\/functions\/v1\/budget-share(\?|$)/, "POST"),
      },
      {
        name: "a new password from the reset link",
        open: async () => {
          // The reset link of the e-mail the user asked for, followed to the page.
          const recover = await backend(
            `/auth/v1/recover?redirect_to=${encodeURIComponent(`${site.url}/reset-password`)}`,
            { method: "POST", body: { email: t.admin.email } },
          );
          assert.equal(recover.status, 200);
          const [mail] = await eventually(
            async () =>
              (
                await backend(
                  `/rest/v1/email_outbox?to_address=eq.${encodeURIComponent(t.admin.email)}&kind=eq.recovery&select=body_text,html&order=created_at.desc`,
                  { key: serviceKey() },
                )
              ).json,
            (m) => m.length > 0,
            "the reset e-mail",
            POLL,
          );
          const link = `${mail.body_text ?? ""} ${mail.html ?? ""}`
            .match(/https?:\/\/[^\s"'<>]+verify\?[^\s"'<>]+/)?.[0]
            ?.replace(/&amp;/g, "&");
          const hop = await fetch(link, { redirect: "manual" });
          await page.goto(hop.headers.get("location"));
          await page
            .getByLabel("New Password", { exact: true })
            .fill(t.admin.password);
          const confirm = page.getByLabel("Confirm New Password");
          await confirm.fill(t.admin.password);
          return confirm;
        },
        count: () => sent(/\/auth\/v1\/user(\?|$)/, "PUT"),
      },
    ];
    for (const form of FORMS)
      it(`Enter twice · ${form.name} · one write`, () =>
        t.explained(`enter ${form.name}`, async () => {
          const made = form.made ?? form.count();
          const field = await form.open();
          const before = await made();
          // Two presses sent back to back, as a key held a moment too long sends them.
          // The form may be gone by the second: then that press found nothing to send.
          await Promise.all([
            field.press("Enter"),
            field.press("Enter", { timeout: within(1_000) }).catch(() => {}),
          ]);
          await eventually(made, (n) => n > before, `${form.name}: sent`, {
            ...POLL,
            nudge: t.drain,
          });
          await page.waitForLoadState("networkidle");
          assert.equal(await made(), before + 1, `${form.name}: exactly one`);
        }));
  },
});
