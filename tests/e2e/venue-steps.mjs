// The public venue directory and its administration as a person clicks them, for either engine:
// Chromium through the browser harness (`browserUi`) and the desktop program (`desktopPageUi`,
// desktop/main-paths.mjs). They drive the `ui` of ./first-week-steps.mjs, its `clickIn` of
// ./day-steps.mjs, and these calls:
//   follow(text)           the link whose text contains `text`
//   typeIn(name, value)    types into the field named `name` by its label or its placeholder
//   tab(name)              chooses the tab `name`
//   confirm(title, button) agrees, with `button`, to the question titled `title`
// Each waits for its own condition; what the backend then holds is each test's to check.

const SUBMISSION = "[data-testid=submission-card]";
const SEARCH = "Search by name, city, country or region";

/** Fills the open proposal form (`fields`: label -> value, in order) and sends it. */
export async function proposeVenue(ui, fields) {
  for (const [label, value] of Object.entries(fields))
    await ui.fill(label, value);
  await ui.click("Submit venue");
  await ui.see("Submission received");
}

/** Opens the confirmation link of a proposal's e-mail and waits until it says so. */
export async function confirmProposal(ui, link) {
  const { pathname, search } = new URL(link);
  await ui.open(`${pathname}${search}`);
  await ui.see("Thanks — you're confirmed");
}

/** From Home, the footer's link to the venue database's administration. */
export async function openVenueAdmin(ui) {
  await ui.open("/");
  await ui.follow("Venues DB");
  await ui.see("Venue Database Admin");
}

const DECISIONS = {
  Publish: ["Approve new venue?", "Submission approved"],
  Reject: ["Reject submission?", "Submission rejected"],
};

/** On the open submissions tab: `decision` ("Publish", "Reject") on the proposal of `venue`. */
export async function decideSubmission(ui, venue, decision) {
  const [question, notice] = DECISIONS[decision];
  await ui.clickIn(SUBMISSION, venue, decision);
  await ui.confirm(question, decision);
  await ui.see(notice);
}

/** On the open directory: searches `search`, finds `venue` alone and opens its page. */
export async function openFromDirectory(ui, search, venue) {
  await ui.typeIn(SEARCH, search);
  await ui.see(`1 venue matching "${search}"`);
  await ui.follow(venue);
  await ui.see(venue, "h1");
}
