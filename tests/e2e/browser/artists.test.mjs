// Artist management in Chromium against the real local backend: the whole front end is built
// with the backend's address, users sign up through the auth API and sign in on the landing
// page, and every change the page makes is checked on the backend with the service key.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(15_000);

describe("artist management in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `artists-owner-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const rival = {
    email: `artists-rival-${stamp}@example.test`,
    password: "rival-Pass1",
  };
  const invitee = `Artists-Invitee-${stamp}@Example.test`;
  const bandName = `E2E Band ${stamp}`;
  const renamed = `E2E Renamed ${stamp}`;
  const crewName = `Sam ${stamp}`;
  let site, dist, ownerBrowser, page, artistId;

  const tile = (name) =>
    page.locator(`[data-testid=artist-tile][data-artist="${name}"]`);
  const details = () =>
    page
      .getByRole("dialog")
      .filter({ has: page.getByRole("tab", { name: "Fleet" }) });
  async function openDetails(name, tab) {
    await tile(name).locator(".font-semibold").click();
    await details().getByRole("tab", { name: tab }).click();
  }
  async function closeDialogs() {
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });
  }

  before(async () => {
    dist = await buildApp("artists-app");
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    rival.id = (await signUp(rival.email, rival.password)).id;
    ownerBrowser = await launch();
    page = await ownerBrowser.newPage();
    await signIn(page, site, owner.email, owner.password, WAIT);
    await page.goto(`${site.url}/artist-management`);
    await page.getByText("Artist & Crew Management").waitFor(WAIT);
  });

  after(async () => {
    await ownerBrowser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("creates an artist owned by the user with an admin membership", async () => {
    await page
      .getByText('No artists yet — click "+ New artist" to add one.')
      .waitFor(WAIT);
    await page.getByRole("button", { name: "New artist" }).click();
    await page.getByLabel("Artist name").fill(bandName);
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByText("Artist created successfully.").waitFor(WAIT);
    await tile(bandName).waitFor(WAIT);
    assert.equal(await page.getByTestId("figure-artists").innerText(), "1");

    const [artist] = await rows(
      "artists",
      `name=eq.${encodeURIComponent(bandName)}&select=id,owner_email`,
    );
    assert.equal(artist.owner_email, owner.email);
    artistId = artist.id;
    const members = await eventually(
      () =>
        rows("artist_members", `artist_id=eq.${artistId}&select=user_id,role`),
      (m) => m.length === 1,
      "admin membership",
    );
    assert.deepEqual(members, [{ user_id: owner.id, role: "admin" }]);
  });

  it("tells a second user at once that the name is taken and creates nothing", async () => {
    const other = await launch();
    try {
      const p = await other.newPage();
      await signIn(p, site, rival.email, rival.password, WAIT);
      await p.goto(`${site.url}/artist-management`);
      await p.getByRole("button", { name: "New artist" }).click();
      await p.getByLabel("Artist name").fill(bandName);
      await p.getByRole("button", { name: "Add", exact: true }).click();
      await p.getByText("Artist name already exists").waitFor(WAIT);
      assert.equal(
        await p.getByText("Artist created successfully.").count(),
        0,
      );
      // Nothing was left behind to be pushed later: a reload lists no artist, the backend holds one.
      await p.reload();
      await p
        .getByText('No artists yet — click "+ New artist" to add one.')
        .waitFor(WAIT);
      const queued = await p.evaluate(() =>
        globalThis.__syncEngine.getSyncQueueItems(),
      );
      assert.deepEqual(
        queued.filter((q) => q.tableName === "artists"),
        [],
      );
      const same = await rows(
        "artists",
        `name=eq.${encodeURIComponent(bandName)}&select=id,owner_email`,
      );
      assert.deepEqual(same, [{ id: artistId, owner_email: owner.email }]);

      // Once the rival may see the artist (a member of it), the same name in other letters is
      // caught before anything is written, and the duplicate dialog offers the ways on.
      const member = await backend("/rest/v1/artist_members", {
        method: "POST",
        key: serviceKey(),
        body: { artist_id: artistId, user_id: rival.id, role: "viewer" },
      });
      assert.equal(member.status, 201, JSON.stringify(member.json));
      await p.getByRole("button", { name: "New artist" }).click();
      await p.getByLabel("Artist name").fill(`  ${bandName.toLowerCase()} `);
      await p.getByRole("button", { name: "Add", exact: true }).click();
      await p
        .getByText(`An artist named "${bandName}" already exists.`)
        .waitFor(WAIT);
      await p
        .getByRole("button", { name: "Request Access to Existing Artist" })
        .waitFor();
      const lower = await rows(
        "artists",
        `name=eq.${encodeURIComponent(bandName.toLowerCase())}&select=id`,
      );
      assert.deepEqual(lower, []);
      await backend(
        `/rest/v1/artist_members?artist_id=eq.${artistId}&user_id=eq.${rival.id}`,
        { method: "DELETE", key: serviceKey() },
      );

      // A refused read of the artists with no local copy owned by this user is reported as
      // such, not shown as an empty roster.
      await p.route(/\/rest\/v1\/artists\?/, (r) =>
        r.fulfill({
          status: 400,
          contentType: "application/json",
          body: JSON.stringify({
            code: "PGRST100",
            message: "read refused here",
          }),
        }),
      );
      await p.reload();
      await p
        .getByText("Could not load your artists: read refused here")
        .waitFor(WAIT);
      assert.equal(
        await p
          .getByText('No artists yet — click "+ New artist" to add one.')
          .count(),
        0,
      );
    } finally {
      await other.close();
    }
  });

  it("invites a member with the ticked modules", async () => {
    await openDetails(bandName, "Users");
    await details().getByLabel("Invite email").fill(invitee);
    await details().locator("#invite-riders").click(); // untick one of the default modules
    await details()
      .getByRole("button", { name: "Invite", exact: true })
      .click();
    await page.getByText(`${invitee} added as viewer`).waitFor(WAIT);
    await details().getByText("Pending - invite sent").waitFor(WAIT);

    const [member] = await rows(
      "artist_members",
      `artist_id=eq.${artistId}&user_id=is.null&select=id,role,invited_email`,
    );
    assert.equal(member.invited_email, invitee.toLowerCase());
    assert.equal(member.role, "viewer");
    const modules = await rows(
      "user_module_access",
      `artist_member_id=eq.${member.id}&select=module`,
    );
    assert.deepEqual(modules.map((m) => m.module).sort(), [
      "advance",
      "budgeting",
      "on_the_road",
      "quelvar",
    ]);
    await closeDialogs();
  });

  it("adds crew whose empty rates are stored as 0", async () => {
    await openDetails(bandName, "Crew");
    await details()
      .getByText("No crew members yet. Add one above.")
      .waitFor(WAIT);
    await details().getByRole("button", { name: "Add Crew" }).click();
    await details().getByLabel("Crew Name *").fill(crewName);
    await details().getByLabel("Show Day Rate (£)").fill("250");
    await details().getByRole("button", { name: "Add Crew" }).click();
    await details()
      .getByTestId("crew-member")
      .getByText("Travel Day: £0")
      .waitFor(WAIT);
    const crew = await rows(
      "crew_members",
      `artist_name=eq.${encodeURIComponent(bandName)}&select=crew_name,show_day_rate,travel_day_rate,per_diem_rate`,
    );
    assert.equal(crew.length, 1);
    assert.deepEqual(
      [
        crew[0].crew_name,
        ...["show_day_rate", "travel_day_rate", "per_diem_rate"].map((k) =>
          Number(crew[0][k]),
        ),
      ],
      [crewName, 250, 0, 0],
    );
    await closeDialogs();
    assert.equal(await page.getByTestId("figure-crew").innerText(), "1");
  });

  it("renames the artist with its tours and crew; a taken name is refused", async () => {
    const tour = await backend("/rest/v1/tours", {
      method: "POST",
      key: serviceKey(),
      prefer: "return=representation",
      body: {
        name: `Tour ${stamp}`,
        artist_name: bandName,
        artist_id: artistId,
        status: "active",
      },
    });
    assert.equal(tour.status, 201, JSON.stringify(tour.json));
    const tourId = tour.json[0].id;
    await page.reload();
    await tile(bandName).getByText("1 crew · 1 tour").waitFor(WAIT);

    await tile(bandName).getByRole("button", { name: "Rename" }).click();
    await page.getByLabel("Artist name").fill(renamed);
    await page.getByRole("button", { name: "Update" }).click();
    await tile(renamed).waitFor(WAIT);
    await tile(renamed).getByText("1 crew · 1 tour").waitFor(WAIT);
    const [t] = await rows("tours", `id=eq.${tourId}&select=artist_name`);
    assert.equal(t.artist_name, renamed);
    const crew = await rows(
      "crew_members",
      `crew_name=eq.${encodeURIComponent(crewName)}&select=artist_name`,
    );
    assert.deepEqual(crew, [{ artist_name: renamed }]);

    const taken = `E2E Taken ${stamp}`;
    const made = await backend("/rest/v1/artists", {
      method: "POST",
      key: serviceKey(),
      body: { name: taken, owner_email: rival.email },
    });
    assert.equal(made.status, 201, JSON.stringify(made.json));
    await tile(renamed).getByRole("button", { name: "Rename" }).click();
    await page.getByLabel("Artist name").fill(taken.toUpperCase());
    await page.getByRole("button", { name: "Update" }).click();
    await page.getByText("Artist name already exists").waitFor(WAIT);
    const [still] = await rows("artists", `id=eq.${artistId}&select=name`);
    assert.equal(still.name, renamed);
    // The refused name stays in the dialog to be changed.
    assert.equal(
      await page.getByLabel("Artist name").inputValue(),
      taken.toUpperCase(),
    );
    await closeDialogs();
  });

  it("keeps task template items with their offsets", async () => {
    await openDetails(renamed, "Task templates");
    await details().getByText("No templates yet. Add one above.").waitFor(WAIT);
    await details()
      .getByPlaceholder("New template name (e.g. Pre-show checklist)")
      .fill("Pre-show");
    await details().getByRole("button", { name: "New" }).click();
    await details().getByText("No items yet — add one below.").waitFor(WAIT);
    for (const [title, offset] of [
      ["Send rider", "-1"],
      ["Settle up", "2"],
    ]) {
      await details()
        .getByPlaceholder("Item title (e.g. Send rider to promoter)")
        .fill(title);
      await details().getByLabel("Offset").fill(offset);
      await details().getByRole("button", { name: "Add item" }).click();
      await details()
        .getByTestId("template-item")
        .filter({ hasText: title })
        .waitFor(WAIT);
    }
    assert.deepEqual(
      await details().getByTestId("item-offset").allInnerTexts(),
      ["-1", "+2"],
    );
    await details().getByText("2 items").waitFor(WAIT);
    const [template] = await rows(
      "task_templates",
      `artist_id=eq.${artistId}&select=id,name,is_active,applies_to_day_types`,
    );
    assert.deepEqual(
      [template.name, template.is_active, template.applies_to_day_types],
      ["Pre-show", true, ["show_day"]],
    );
    const items = await rows(
      "task_template_items",
      `template_id=eq.${template.id}&select=title,days_offset,sort_order&order=sort_order`,
    );
    assert.deepEqual(items, [
      { title: "Send rider", days_offset: -1, sort_order: 0 },
      { title: "Settle up", days_offset: 2, sort_order: 1 },
    ]);
    await closeDialogs();
  });

  it("adds a vehicle, then archives it out of the list", async () => {
    await openDetails(renamed, "Fleet");
    await details()
      .getByText(
        "No vehicles yet. Add your first — a van, truck, coach, or just the TM's car.",
      )
      .waitFor(WAIT);
    await details().getByRole("button", { name: "Add vehicle" }).click();
    const dialog = page.getByRole("dialog").filter({ hasText: "Registration" });
    await dialog.getByLabel("Name").fill("Splitter");
    await dialog.getByLabel("Registration").fill("ab12 cde");
    await dialog.getByLabel("Height (m)").fill("2.8");
    await dialog.getByLabel("Width (m)").fill("2.1");
    await dialog.getByLabel("Length (m)").fill("6.5");
    await dialog.getByLabel("Avoid tolls").click();
    await dialog.getByRole("button", { name: "Add vehicle" }).click();
    await page.getByText("Vehicle added").waitFor(WAIT);
    const row = details().getByTestId("vehicle");
    assert.equal(
      await row.getByTestId("vehicle-summary").innerText(),
      "Van · 2.8m × 2.1m × 6.5m",
    );
    await row.getByText("AB12 CDE").waitFor();
    await row.getByText("Default avoids: tolls").waitFor();

    await row.getByRole("button", { name: "Archive vehicle" }).click();
    await page.getByText("Vehicle archived").waitFor(WAIT);
    await details()
      .getByText(
        "No vehicles yet. Add your first — a van, truck, coach, or just the TM's car.",
      )
      .waitFor(WAIT);
    const stored = await rows(
      "artist_vehicles",
      `artist_id=eq.${artistId}&select=name,vehicle_reg,is_archived`,
    );
    assert.deepEqual(stored, [
      { name: "Splitter", vehicle_reg: "AB12 CDE", is_archived: true },
    ]);
    await closeDialogs();
  });

  it("saves contacts together: a removed one is deleted and the rest renumbered from 0", async () => {
    await openDetails(renamed, "Contacts");
    const fillNew = async (name) => {
      await details().getByRole("button", { name: "Add Contact" }).click();
      await details().getByPlaceholder("Contact name").last().fill(name);
    };
    await fillNew("Alice");
    await fillNew("Carol");
    await details().getByRole("button", { name: "Save Contacts" }).click();
    await page.getByText("Contacts updated.").first().waitFor(WAIT);
    await details()
      .getByTestId("contact-row")
      .filter({ hasText: "Carol" })
      .waitFor(WAIT);

    await details()
      .getByTestId("contact-row")
      .filter({ hasText: "Alice" })
      .getByRole("button", { name: "Delete contact" })
      .click();
    const ask = page.getByRole("alertdialog");
    await ask.getByText("Delete Alice?").waitFor(WAIT);
    await ask.getByRole("button", { name: "Delete" }).click();
    await fillNew("Bob");
    await details().getByRole("button", { name: "Save Contacts" }).click();
    await details()
      .getByRole("button", { name: "Save Contacts" })
      .waitFor({ state: "detached", ...WAIT });
    const saved = await eventually(
      () =>
        rows(
          "artist_contacts",
          `artist_id=eq.${artistId}&select=name,role,sort_order&order=sort_order`,
        ),
      (r) => r.length === 2,
      "contacts after the second save",
    );
    assert.deepEqual(saved, [
      { name: "Carol", role: "Other", sort_order: 0 },
      { name: "Bob", role: "Other", sort_order: 1 },
    ]);
    await closeDialogs();
  });

  it("shows bank details only after the password is re-checked", async () => {
    const iban = "GB29NWBK60161331926819";
    const set = await backend(`/rest/v1/artists?id=eq.${artistId}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { bank_iban: iban },
    });
    assert.ok(set.status < 300, JSON.stringify(set.json));
    await page.reload();
    await openDetails(renamed, "Bank & Invoicing details");
    // By id: while the password dialog is open the details dialog is hidden from the role tree.
    const field = page.locator("#bank-bank_iban");
    assert.equal(await details().getByLabel("IBAN").count(), 1);
    const masked = async () => [
      await field.getAttribute("data-masked"),
      (await field.inputValue()).includes(iban),
    ];
    assert.deepEqual(await masked(), ["true", false]);
    const sessionBefore = await page.evaluate(() =>
      Object.keys(localStorage)
        .filter((k) => k.includes("auth"))
        .map((k) => localStorage.getItem(k))
        .join("|"),
    );

    await details().getByRole("button", { name: "Show" }).click();
    const verify = page
      .getByRole("dialog")
      .filter({ hasText: "Verify Identity" });
    await verify.getByLabel("Password").fill("wrong-Pass9");
    await verify.getByRole("button", { name: "Verify" }).click();
    await verify.getByText("Incorrect password").waitFor(WAIT);
    assert.equal(
      await verify.getByLabel("Password").inputValue(),
      "",
      "the typed password is cleared",
    );
    assert.deepEqual(await masked(), ["true", false]);

    await verify.getByLabel("Password").fill(owner.password);
    await verify.getByLabel("Password").press("Enter");
    await verify.waitFor({ state: "detached", ...WAIT });
    assert.deepEqual(await masked(), ["false", true]);
    // The check ran on its own client: the signed-in session is the one from before.
    const sessionAfter = await page.evaluate(() =>
      Object.keys(localStorage)
        .filter((k) => k.includes("auth"))
        .map((k) => localStorage.getItem(k))
        .join("|"),
    );
    assert.equal(sessionAfter, sessionBefore);

    // Opening another artist locks the details again.
    await closeDialogs();
    const second = `E2E Second ${stamp}`;
    await page.getByRole("button", { name: "New artist" }).click();
    await page.getByLabel("Artist name").fill(second);
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await tile(second).waitFor(WAIT);
    await openDetails(second, "Bank & Invoicing details");
    await closeDialogs();
    await openDetails(renamed, "Bank & Invoicing details");
    assert.deepEqual(await masked(), ["true", false]);
    await details().getByRole("button", { name: "Show" }).click();
    await page
      .getByRole("dialog")
      .filter({ hasText: "Verify Identity" })
      .waitFor(WAIT);
  });
});
