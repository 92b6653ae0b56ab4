// The newcomer's first steps as a person clicks them, for either engine: Chromium through the
// browser harness and the desktop program through WebKitWebDriver. A step drives a thin `ui`:
//   open(route)                  the page of an app route ("/landing", "/artist-tours?artist=…")
//   click(text, within?)         the button showing `text` (inside the element `within`, a CSS selector)
//   fill(label, value)           types into the field a label of that exact text is for
//   setDate(label, "yyyy-mm-dd") sets a date field as its picker would
//   check(label)                 ticks the checkbox named `label`
//   see(text, within?)           waits until an element shows exactly `text`
// Each waits for its own condition; what the backend then holds is each test's to check.

/** On the landing page: signs up and waits for the message that says so. */
export async function signUp(ui, { name, email, password }) {
  await ui.click("Sign up");
  await ui.fill("Full Name", name);
  await ui.fill("Email", email);
  await ui.fill("Password", password);
  await ui.fill("Confirm Password", password);
  await ui.click("Create Account");
  await ui.see("Account created! You're signed in.");
}

/** Creates an artist on the artists page and waits for its toast. */
export async function createArtist(ui, name) {
  await ui.open("/artist-management");
  await ui.click("New artist");
  await ui.fill("Artist name", name);
  await ui.click("Add", "[role=dialog]");
  await ui.see("Artist created successfully.");
}

const CREATE_TOUR_DIALOG = "[data-testid=create-tour-dialog]";

/** Fills and sends the create-tour dialog of `artist`'s tours page, with `crew` ticked. */
export async function createTour(ui, { artist, name, start, end, crew = [] }) {
  await ui.open(`/artist-tours?artist=${encodeURIComponent(artist)}`);
  await ui.click("New Tour");
  for (const member of crew) await ui.check(member);
  await ui.fill("Tour Name", name);
  await ui.setDate("Start Date", start);
  await ui.setDate("End Date", end);
  await ui.click("Create Tour", CREATE_TOUR_DIALOG);
}

const PRODUCTION = "section[aria-label='Production Expenses']";

/** On an open budget page: a production line, waiting for the section's total to show `total`. */
export async function addProductionLine(
  ui,
  { description, quantity, unitCost, total },
) {
  await ui.click("Add Item", PRODUCTION);
  await ui.fill("Description *", description);
  await ui.fill("Quantity", String(quantity));
  await ui.fill("Unit Cost (£)", String(unitCost));
  await ui.click("Add", PRODUCTION);
  await ui.see(total, `${PRODUCTION} [data-testid=section-total]`);
}
