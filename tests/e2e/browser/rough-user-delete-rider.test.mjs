// The rough user's deletes on a rider (rules in rough-user.mjs): a double click deletes once; with
// the backend refusing, the record leaves the page at once, the page says the change is not on the
// backend yet and the backend keeps it; once it answers, it is deleted once. Each case has a rider
// of its own (an artist's pack, seeded before the first sync) holding the one record it deletes.
import {
  roughUser,
  insert,
  seedRiderPack,
  tourFixture,
} from "./rough-user.mjs";

/** The rider's sections with a delete: its tab, table, control, and the record it deletes. */
const SECTIONS = [
  ["Party", "rider_party_members", "Delete row", { name: "Rough Player" }],
  ["Channel List", "rider_channels", "Delete channel", { channel_number: 1 }],
  ["Backline", "rider_backline", "Delete item", { item: "Rough Snare" }],
  [
    "Attachments",
    "rider_attachments",
    "Delete attachment",
    { file_name: "rough.pdf", file_url: "https://files.example.test/r.pdf" },
  ],
  [
    "Rough Section",
    "rider_custom_sections",
    "Delete section",
    { title: "Rough Section", body: "" },
  ],
  // Taking the document off is a change of the hospitality record.
  [
    "Hospitality",
    "rider_hospitality",
    "Remove catering document",
    { catering_pdf_url: "https://files.example.test/catering.pdf" },
  ],
];
/** Every row is driven twice: once, and with the backend refusing. */
const CASES = 2;

roughUser("the rough user: every rider delete once", {
  kinds: ["delete"],
  area: (name) => name.startsWith("/rider-detail "),
  seed: async (t) => {
    t.riders = {};
    let made = 0;
    for (const [, table, label, record] of SECTIONS) {
      t.riders[label] = [];
      for (let i = 0; i < CASES; i++) {
        const { artist } = await tourFixture({
          artist: {
            name: `Rough Rider ${t.stamp}-${++made}`,
            owner_email: t.admin.email,
          },
          members: [{ userId: t.admin.id }],
        });
        t.extraArtists.push(artist.id);
        const pack = await seedRiderPack(artist);
        await insert(table, { rider_pack_id: pack.id, ...record });
        t.riders[label].push({ artist, pack });
      }
    }
    t.templates = await insert(
      "rider_templates",
      Array.from({ length: CASES }, (_, i) => ({
        name: `Rough Template ${t.stamp}-${i}`,
        created_by: t.admin.id,
        is_system_template: false,
        template_data: {},
      })),
    );
    await seedRiderPack(t.world.artist);
  },
  writes: (t) => {
    const { page, site } = t;
    const confirmed = () => page.getByTestId("confirm-ok");
    const riderPage = async (artist, tab, control) => {
      await page.goto(
        `${site.url}/rider-detail?artist_id=${artist.id}&artistName=${encodeURIComponent(artist.name)}`,
      );
      const tabButton = page.getByRole("tab", { name: tab });
      await t.shownAfterSync(tabButton);
      await tabButton.click();
      await t.shownAfterSync(control());
    };
    let pack;
    const refused = (table, method) => ({
      queued: true,
      fail: (answer) => answer(t.rest(table), [method]),
    });
    const rows = SECTIONS.map(([tab, table, label, record]) => {
      const control = () => page.getByLabel(label).first();
      const changes = "catering_pdf_url" in record;
      return {
        name: `/rider-detail › page › ${label}`,
        open: async () => {
          const rider = t.riders[label].shift();
          pack = rider.pack;
          await riderPage(rider.artist, tab, control);
        },
        press: control,
        // A row and a section ask first; the rest go at once.
        ...(["Delete row", "Delete section"].includes(label)
          ? { confirm: confirmed }
          : {}),
        records: t.count(
          table,
          () =>
            `rider_pack_id=eq.${pack.id}${changes ? "&catering_pdf_url=not.is.null" : ""}`,
        ),
        ...refused(table, changes ? "PATCH" : "DELETE"),
      };
    });
    let template;
    return {
      delete: [
        ...rows,
        {
          name: "/rider-detail › page › Delete template",
          open: async () => {
            template = t.templates.shift();
            const menu = () => page.getByRole("button", { name: "Templates" });
            await riderPage(t.world.artist, "Overview", menu);
            await menu().click();
            await t.shownAfterSync(page.getByText(template.name));
          },
          press: () =>
            page
              .getByRole("menu")
              .locator("div", { has: page.getByText(template.name) })
              .getByLabel("Delete template")
              .last(),
          confirm: confirmed,
          records: t.count("rider_templates", () => `id=eq.${template.id}`),
          ...refused("rider_templates", "DELETE"),
        },
      ],
    };
  },
});
