// Stored addresses and exported text an attacker controls, met where a user meets them in
// Chromium against the real local backend: a directory venue matched by name whose tech spec,
// spec file, website and accessibility link are script addresses; travel legs whose file is a
// private stored file or a script address, on the tour page and the Today view; and the road
// CSV whose category, payment method, currency and description were written to break columns
// and run formulas.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  ANON,
  BACKEND,
  backend,
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows as insert,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const today = () => new Intl.DateTimeFormat("en-CA").format(new Date());
const pwned = (p) => p.evaluate(() => window.__pwned ?? null);

describe(
  "stored addresses and exported text an attacker controls",
  { skip },
  () => {
    const stamp = `${Date.now()}-${process.pid}`;
    const user = {
      email: `unsafe-${stamp}@example.test`,
      password: "unsafe-Pass1",
    };
    const city = `Leiden ${stamp}`;
    let site, dist, browser, page, tourId, artistId, dateId, date;
    const dialogs = [];
    const popups = [];

    before(async () => {
      dist = await buildApp("unsafe-addresses-app");
      site = await serve(dist);
      const u = await signUp(user.email, user.password);
      Object.assign(user, { id: u.id, token: u.token });
      ({ artistId, tourId } = await insertArtistTour(
        user.id,
        { name: `Unsafe Band ${stamp}` },
        { name: `Unsafe Tour ${stamp}` },
      ));
      date = today();
      [{ id: dateId }] = await insert("tour_dates", {
        tour_id: tourId,
        date,
        name: "Paradiso",
        city,
        country: "NL",
        day_type: "show_day",
      });
      // The directory venue another user planted under the date's name.
      await insert("venues", {
        name: "Paradiso",
        city,
        country: "NL",
        website: "javascript:window.__pwned='website'",
        accessibility_url: "javascript:window.__pwned='access'",
        tech_specs_url: "javascript:window.__pwned='tech'",
        spec_pdf_urls: [
          { url: "javascript:window.__pwned='spec'", filename: "Spec.pdf" },
        ],
        created_by: user.id,
      });
      // A private file of the tour, and two legs: one with that file, one with a script address.
      const object = `tours/${tourId}/leg-${stamp}.pdf`;
      const up = await fetch(`${BACKEND}/storage/v1/object/uploads/${object}`, {
        method: "POST",
        headers: {
          apikey: ANON,
          Authorization: `Bearer ${user.token}`,
          "Content-Type": "application/pdf",
        },
        body: "%PDF-1.4 leg",
      });
      assert.equal(up.status, 200, await up.text());
      const leg = {
        tour_id: tourId,
        venue_id: dateId,
        tour_date_id: dateId,
        date,
        travel_type: "flight",
      };
      await insert("quelvar_travel_info", [
        {
          ...leg,
          flight_number: "QV 1",
          file_url: `${BACKEND}/storage/v1/object/authenticated/uploads/${object}`,
          file_name: "leg.pdf",
        },
        {
          ...leg,
          flight_number: "QV 2",
          file_url: "javascript:window.__pwned='leg'",
          file_name: "evil.pdf",
        },
      ]);
      browser = await launch();
      page = await browser.newPage();
      page.on("dialog", (d) => {
        dialogs.push(d.message());
        void d.dismiss();
      });
      browser.context.on("page", (p) => popups.push(p));
      await signIn(page, site, user.email, user.password, WAIT);
    });

    after(async () => {
      await browser?.close();
      await site?.close();
      await backend(`/rest/v1/venues?created_by=eq.${user.id}`, {
        method: "DELETE",
        key: serviceKey(),
      });
      await dropTourAndArtist(tourId, artistId);
      if (dist) fs.rmSync(dist, { recursive: true, force: true });
    });

    const openTab = async (tab) => {
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${date}`);
      await page.getByRole("tab", { name: tab, exact: true }).click(WAIT);
    };
    const scriptLinks = () =>
      page.evaluate(
        () =>
          [...document.querySelectorAll("a[href]")].filter(
            (a) =>
              !/^(https?|mailto|tel|sms):|^#|^\//i.test(a.getAttribute("href")),
          ).length,
      );

    it("offers a directory venue's script addresses neither as documents nor as links", async () => {
      await openTab("Notes & Files");
      const docs = page.getByRole("list", { name: "Venue documents" });
      const spec = docs.getByRole("button", { name: "Spec.pdf" });
      await spec.waitFor(WAIT);
      assert.equal(
        await docs
          .getByRole("button", { name: "Venue tech spec (PDF)" })
          .count(),
        0,
      );
      const before = popups.length;
      await spec.click();
      await eventually(
        () => dialogs,
        (d) =>
          d.includes(
            "Could not open venue spec: This file's address cannot be opened",
          ),
        "the refusal",
        { timeoutMs: 20_000 },
      );
      assert.equal(popups.length, before, "no window was opened");
      assert.equal(await pwned(page), null);

      await openTab("Venue");
      const card = page
        .getByRole("region", { name: "Venue Details", exact: true })
        .getByTestId("shared-venue");
      await card.getByText("javascript:window.__pwned='website'").waitFor(WAIT);
      await card.getByText("Venue accessibility info").waitFor(WAIT);
      assert.equal(await card.getByRole("link").count(), 0);
      assert.equal(await scriptLinks(), 0);
    });

    it("opens a leg's private file through a signed address without an opener, and a script address never", async () => {
      const opensSigned = async (button) => {
        const [popup] = await Promise.all([
          page.waitForEvent("popup", WAIT),
          button.click(),
        ]);
        await popup
          .waitForLoadState("domcontentloaded", WAIT)
          .catch(() => undefined);
        assert.match(
          popup.url(),
          /\/storage\/v1\/object\/sign\/uploads\/tours\//,
        );
        const res = await fetch(popup.url());
        assert.equal(res.status, 200);
        assert.equal(await res.text(), "%PDF-1.4 leg");
        assert.equal(await popup.evaluate(() => window.opener), null);
        await popup.close();
      };
      const refuses = async (button) => {
        const before = popups.length;
        await button.click();
        await page.getByText("Could not open file").first().waitFor(WAIT);
        assert.equal(popups.length, before, "no window was opened");
        assert.equal(await pwned(page), null);
      };

      await openTab("Hotels & Travel");
      const leg = (flight) =>
        page.getByTestId("travel-leg").filter({ hasText: flight });
      await opensSigned(
        leg("QV 1").getByRole("button", { name: "📎 leg.pdf" }),
      );
      await refuses(leg("QV 2").getByRole("button", { name: "📎 evil.pdf" }));
      assert.equal(await scriptLinks(), 0);

      await page.goto(`${site.url}/quelvar-today?id=${tourId}`);
      await page.getByRole("heading", { name: "TODAY" }).waitFor(WAIT);
      await opensSigned(page.getByRole("button", { name: "📎 leg.pdf" }));
      await refuses(page.getByRole("button", { name: "📎 evil.pdf" }));
      assert.equal(await scriptLinks(), 0);
    });

    it("exports the road CSV with every stored text in its own column and none as a formula", async () => {
      await insert("cash_entries", {
        tour_id: tourId,
        date: "2031-05-01",
        description: '=HYPERLINK("https://evil.example","x")',
        amount: 5,
        currency: 'GBP",=2+2',
      });
      await insert("expenses", {
        tour_id: tourId,
        expense_date: "2031-05-02",
        category: "misc,=1+1",
        description: "\t=cmd|' /C calc'!A0",
        amount: 3,
        currency: "GBP",
        payment_method: "@SUM(1)",
      });
      await page.goto(`${site.url}/on-the-road-dashboard?id=${tourId}`);
      await page
        .getByTestId("expense-log")
        .getByText("@SUM(1)")
        .first()
        .waitFor(WAIT);
      const [download] = await Promise.all([
        page.waitForEvent("download", WAIT),
        page.getByRole("button", { name: "CSV", exact: true }).click(),
      ]);
      const lines = fs.readFileSync(await download.path(), "utf8").split("\n");
      assert.deepEqual(lines, [
        "Type,Date,Category,Description,Amount,Currency,Payment Method,Receipt URL",
        `Expense,2031-05-02,"misc,=1+1","'\t=cmd|' /C calc'!A0",-3,GBP,'@SUM(1),`,
        `Cash Income,2031-05-01,Income,"'=HYPERLINK(""https://evil.example"",""x"")",5,"GBP"",=2+2",Cash,`,
      ]);
    });
  },
);
