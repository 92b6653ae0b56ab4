// An advance form from its template to the venue's answers, in the real program against the real
// backend. The tour manager reaches "Advance" from Home, words the general form in "Edit Forms"
// and adds a question; a save the backend refuses says so and keeps the dialog as typed, and
// goes through once the backend takes it. The form then goes to a venue, which opens the link of
// its e-mail in a program session of its own, signed out (the program opens no outside address
// in itself, so the link is opened by its route, as a browser would open the page), answers and
// submits it. Back in the tour manager's program the answers show on the advance page and are
// copied into the show's day. The advance pages write straight to the backend, where each write
// is read; the day, opened from the card, takes the copied records into the local store.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, withApp } from "./harness.mjs";
import {
  assertProgramBackend,
  desktopUi,
  LOAD_MS,
  openTab,
} from "./budget-app.mjs";
import { clickLink } from "./main-paths.mjs";
import {
  field,
  nativeDialog,
  onBackend,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
  stored,
  type,
} from "./main-path-steps.mjs";
import { adminSql, insertRows, rows } from "../browser/backend-session.mjs";
import { answerAdvanceForm } from "../advance-form-steps.mjs";

const skip = skipMainPath("the desktop advance form main path");
const CARD = "[aria-label='General advance']";
const EDITOR = "[role=dialog]";
const TITLE = "Roundhouse Advance";
const QUESTION = "Rider Signed?";

/** The value the field `name` inside `within` shows. */
const valueOf = async (app, name, within) =>
  (await field(app, name, within)).getAttribute("value");

/** Waits until the field `name` inside `within` shows `value`; fails saying what it shows. */
async function shows(app, name, within, value) {
  const seen = await waitFor(
    async () => (await valueOf(app, name, within)) === value,
    LOAD_MS,
  );
  assert.ok(
    seen,
    `"${name}" shows "${value}", not "${await valueOf(app, name, within)}"`,
  );
}

describe("an advance form in the desktop program", { skip }, () => {
  let driver, world, venue, refusal;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("Forms", {
      dates: [
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
      ],
    });
    // The show's day is a page of the tour's day-sheet module, which the tour has taken on.
    await insertRows("tour_module_links", {
      tour_id: world.tourId,
      module_name: "quelvar",
    });
    venue = `venue-${world.stamp}@venue.test`;
    refusal = `desk_refused_${world.stamp.replace(/\W/g, "_")}`;
  });
  after(async () => {
    if (refusal)
      adminSql(
        `alter table public.advance_form_templates drop constraint if exists ${refusal}`,
      );
    await driver?.stop();
    await world?.drop();
  });

  it("words a template, sends it, and the venue's submitted answers reach the advance page and the day", async () => {
    const { user, band, tourName, tourId } = world;
    const [show] = world.dates;
    const where = `tour_id=eq.${tourId}&name=eq.general`;
    await signedIn(driver, user, { dialogAnswers: [true] }, async (app, ui) => {
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "Advance",
      });
      await press(app, "Edit Forms");
      await ui.see("Edit Advance Form Templates", `${EDITOR} *`);
      // The page wrote the tour's first templates as it opened; the general one is shown.
      await shows(app, "Form Title", EDITOR, "General Advance");
      const [seeded] = await rows("advance_form_templates", where);
      await type(app, "Form Title", TITLE, EDITOR);
      await press(app, "Add Question", EDITOR);
      await shows(app, "Question text", EDITOR, "New Question");
      await type(app, "Question text", QUESTION, EDITOR);

      // The backend refuses the template so worded: the dialog says so and keeps what was typed.
      adminSql(
        `alter table public.advance_form_templates add constraint ${refusal}
           check (tour_id is distinct from '${tourId}' or title is distinct from '${TITLE}') not valid`,
      );
      await press(app, "Save Template", EDITOR);
      await ui.see("Could not save template");
      await ui.see("Edit Advance Form Templates", `${EDITOR} *`);
      assert.equal(await valueOf(app, "Form Title", EDITOR), TITLE);
      assert.equal(await valueOf(app, "Question text", EDITOR), QUESTION);
      const [kept] = await rows("advance_form_templates", where);
      assert.deepEqual(
        [kept.title, kept.updated_at],
        [seeded.title, seeded.updated_at],
        "nothing of the refused save is stored",
      );

      // Once the backend takes it, the same press saves it and closes the dialog.
      adminSql(
        `alter table public.advance_form_templates drop constraint ${refusal}`,
      );
      await press(app, "Save Template", EDITOR);
      assert.ok(
        await waitFor(
          () =>
            app
              .page(`return !document.querySelector("[role=dialog]");`)
              .then((r) => r.value),
          LOAD_MS,
        ),
        `the editor closed; the window shows ${await app.shows()}`,
      );
      const template = await onBackend(
        "advance_form_templates",
        where,
        (t) => t.title === TITLE,
        "the saved template",
      );
      assert.deepEqual(
        JSON.parse(template.questions_json).map((q) => q.label),
        [
          "Venue Contact Name",
          "Venue Contact Email",
          "Venue Contact Phone",
          "Quelvar Time",
          "Sound Check Time",
          "Stage Time",
          QUESTION,
        ],
      );
      assert.notEqual(template.updated_at, seeded.updated_at);

      // The general form goes to the venue.
      await type(app, "General recipients", venue, CARD);
      await onBackend(
        "advance_contact_groups",
        `tour_id=eq.${tourId}`,
        (r) => r.general_contacts === venue,
        "the general recipients",
      );
      await press(app, "Send advance", CARD);
      await nativeDialog(app, "message", (m) =>
        m.startsWith("✅ Queued for 1 recipient(s)"),
      );
    });

    const request = await onBackend(
      "advance_requests",
      `tour_id=eq.${tourId}`,
      (r) => r.recipient_email === venue,
      "the advance request",
    );
    const [mail] = await rows(
      "email_outbox",
      `kind=eq.send-advance-email&to_address=eq.${encodeURIComponent(venue)}`,
    );
    const link = mail?.body_text.match(
      /https?:\/\/\S+\/advance-form\?token=[\w-]+/,
    )?.[0];
    assert.ok(
      link?.endsWith(request.token),
      `the form's link: ${mail?.body_text}`,
    );

    // The venue, signed out in a program of its own, answers through the link.
    await withApp(driver, {}, async (app) => {
      await assertProgramBackend(app);
      const ui = desktopUi(app);
      const { pathname, search } = new URL(link);
      await ui.open(`${pathname}${search}`);
      await ui.see(TITLE, "h1");
      await answerAdvanceForm(ui, {
        "Venue Contact Name *": "Rita Venue",
        "Venue Contact Email *": "rita@venue.test",
        "Venue Contact Phone *": "+44 20 7000 0000",
        "Stage Time": "21:00",
        [QUESTION]: "Yes, signed",
        "Message to Tour Manager": "Load-in is via the rear dock.",
      });
    });
    const response = await onBackend(
      "advance_responses",
      `advance_request_id=eq.${request.id}`,
      (r) => !!r.submitted_at,
      "the venue's answers",
    );
    assert.deepEqual(
      [response.tour_id, response.venue_id, response.category],
      [tourId, show.id, "general"],
    );
    const answers = JSON.parse(response.response_data);
    assert.deepEqual(
      [answers["Venue Contact Name"], answers["Stage Time"], answers[QUESTION]],
      ["Rita Venue", "21:00", "Yes, signed"],
    );
    await onBackend(
      "advance_requests",
      `id=eq.${request.id}`,
      (r) => r.status === "submitted",
      "the request marked submitted",
    );

    // The tour manager sees the answers and copies them into the show's day.
    await signedIn(driver, user, {}, async (app, ui) => {
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "Advance",
      });
      await ui.see("Submitted", `${CARD} *`);
      for (const answer of ["Rita Venue", "21:00", "Yes, signed"])
        await ui.see(answer, `${CARD} dd`);
      await ui.see(QUESTION, `${CARD} dt`);
      await ui.see("Load-in is via the rear dock.", `${CARD} div`);
      await press(app, "Copy to Day Sheet", CARD);
      await nativeDialog(app, "message", (m) =>
        /^✅ Copied to Quelvar day sheet \(\d+ fields updated\)$/.test(m),
      );
      // The day, opened from the card, reads what was copied into the program's local store.
      await clickLink(app, "View updated day");
      await openTab(app, "Contacts & Guests");
      await ui.see("Rita Venue", "[role=tabpanel][data-state=active] *");
      const day = `venue_id=eq.${show.id}`;
      const contact = await stored(
        app,
        "quelvar_contacts",
        day,
        (r) => r.name === "Rita Venue",
        "the venue's contact in the day",
      );
      assert.deepEqual(
        [contact.email, contact.phone],
        ["rita@venue.test", "+44 20 7000 0000"],
      );
      await stored(
        app,
        "quelvar_schedule_items",
        day,
        (r) => r.start_time === "21:00",
        "the stage time in the day's schedule",
      );
    });
  });
});
