// The rough user's sends (rules in rough-user.mjs): one message sent once for a double click; a
// refused send says so in words, keeps what was typed and leaves nothing half-sent behind.
import { roughUser, WAIT, insert } from "./rough-user.mjs";

roughUser("the rough user: every send once, failures said in words", {
  kinds: ["send"],
  // The user administration's invitation has its own file, run as an administrator.
  area: (name) => !name.startsWith("/user-management "),
  // Shows whose three advances have their contacts, one show for each "Send all" case.
  seed: async (t) => {
    t.sendAllShows = await insert(
      "tour_dates",
      ["2031-09-10", "2031-09-11"].map((date, i) => ({
        tour_id: t.tourId,
        date,
        name: `Rough Send ${t.stamp}-${i}`,
        city: "Hull",
        country: "GB",
        day_type: "show_day",
      })),
    );
    await insert(
      "advance_contact_groups",
      t.sendAllShows.map((show) => ({
        tour_id: t.tourId,
        venue_id: show.id,
        general_contacts: `gm-${t.stamp}@venue.test`,
        production_contacts: `pm-${t.stamp}@venue.test`,
        hospitality_contacts: `hosp-${t.stamp}@venue.test`,
      })),
    );
  },
  writes: (t) => {
    const { page, site } = t;
    const openAdvance = async () => {
      await page.goto(`${site.url}/advance?tourId=${t.tourId}`);
      await page.getByRole("button", { name: "New thread" }).waitFor(WAIT);
    };
    let said = 0;
    let subject = "";
    const messages = () =>
      t.count("messages", () => `subject=eq.${encodeURIComponent(subject)}`)();
    let show;
    return {
      send: [
        {
          name: "/advance › page › Send all (#)",
          open: async () => {
            show = t.sendAllShows.shift();
            await page.goto(
              `${site.url}/advance?tourId=${t.tourId}&venueId=${show.id}`,
            );
            await page
              .getByRole("button", { name: "Send all (3)" })
              .waitFor(WAIT);
          },
          press: () => page.getByRole("button", { name: "Send all (3)" }),
          confirm: () => page.getByTestId("confirm-ok"),
          failure: "Could not send General, Production, Hospitality",
          // A request for each of the three, each standing only with its mail.
          records: t.count(
            "advance_requests",
            () => `tour_id=eq.${t.tourId}&venue_id=eq.${show.id}`,
          ),
          perPress: 3,
          fail: (answer) =>
            answer(/\/functions\/v1\/send-advance-email/, ["POST"]),
        },
        {
          name: "/advance › New thread · <show> › Create & send",
          open: async () => {
            await openAdvance();
            await page.getByRole("button", { name: "New thread" }).click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Thread name").fill("Catering");
            await d.getByLabel("To").fill(`food-${t.stamp}@venue.test`);
          },
          kept: [
            () => page.getByRole("dialog").getByLabel("Thread name"),
            "Catering",
          ],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Create & send" }),
          notice: "Thread created",
          failure: "Could not create thread",
          records: async () =>
            (await t.count(
              "advance_email_threads",
              () => `tour_id=eq.${t.tourId}&title=eq.Catering`,
            )()) +
            (await t.count(
              "advance_requests",
              () => `tour_id=eq.${t.tourId}&category=eq.custom_catering`,
            )()),
          perPress: 2,
          // The first message's mail fails after the request and the thread were made.
          // Server functions have no request limit: only a refusal is theirs.
          fail: (answer) =>
            answer(
              /\/functions\/v1\/send-(threaded-reply|advance-message-as-user)/,
              ["POST"],
            ),
        },
        {
          name: "/advance › page › Send Test Email",
          open: openAdvance,
          press: () => page.getByRole("button", { name: "Send Test Email" }),
          notice: "Test email sent",
          failure: "Failed to send test email",
          // The test's request and its mail.
          records: async () =>
            (await t.count(
              "email_outbox",
              () =>
                `kind=eq.send-advance-email&to_address=eq.${encodeURIComponent(t.admin.email)}`,
            )()) +
            (await t.count(
              "advance_requests",
              () =>
                `tour_id=eq.${t.tourId}&recipient_email=eq.${encodeURIComponent(t.admin.email)}`,
            )()),
          perPress: 2,
          fail: (answer) =>
            answer(/\/functions\/v1\/send-advance-email/, ["POST"]),
        },
        {
          name: "/contact-admin › form › Send Message",
          form: true,
          open: async () => {
            await page.goto(`${site.url}/contact-admin`);
            await page.getByLabel("Subject *").waitFor(WAIT);
          },
          fill: async () => {
            subject = `Rough question ${t.stamp}-${++said}`;
            await page.getByLabel("Subject *").fill(subject);
            await page.getByLabel("Message *").fill("Where is the venue?");
          },
          kept: [() => page.getByLabel("Subject *"), () => subject],
          press: () => page.getByRole("button", { name: "Send Message" }),
          records: messages,
        },
        {
          name: "/messages › page › Send your first message",
          form: true,
          open: async () => {
            await page.goto(`${site.url}/messages`);
            const first = page.getByRole("button", {
              name: "Send your first message",
            });
            const again = page.getByRole("button", { name: "New Message" });
            await first.or(again).first().waitFor(WAIT);
            await ((await first.isVisible()) ? first : again).click();
          },
          fill: async () => {
            subject = `Rough support ${t.stamp}-${++said}`;
            await page.getByLabel("Subject").fill(subject);
            await page.getByLabel("Message").fill("The sync pill is red.");
          },
          kept: [() => page.getByLabel("Subject"), () => subject],
          press: () => page.getByRole("button", { name: "Send Message" }),
          records: messages,
        },
      ],
    };
  },
});
