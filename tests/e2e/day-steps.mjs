// Steps on a tour's show day as a person clicks them, for either engine: Chromium through the
// browser harness (`browserUi`) and the desktop program (`desktopDayUi`, desktop/main-paths.mjs).
// They drive the `ui` of ./first-week-steps.mjs, and one more of its calls:
//   clickIn(css, text, button)  the button showing or named `button` inside the element `css`
//                               that shows `text` (a guest's card, a vehicle's card)
// Each waits for its own condition; what the backend then holds is each test's to check.

const GUESTS = "section[aria-label='Guest List']";
const GUEST = "[data-testid=guest]";
const FLEET = "section[aria-label='Fleet for this tour']";

/** Decides on the guest `guest` with the button `decision` ("Confirm", "Decline", "Collected"). */
export async function decideGuest(ui, guest, decision) {
  await ui.clickIn(GUEST, guest, decision);
}

/** Opens the guest `guest` for editing, fills `fields` (label -> value) and saves it. */
export async function editGuest(ui, guest, fields) {
  await ui.clickIn(GUEST, guest, "Edit");
  for (const [label, value] of Object.entries(fields))
    await ui.fill(label, value);
  await ui.click("Update Guest", GUESTS);
}

/** Takes the library's vehicle `vehicle` into the tour's fleet again and waits for the notice. */
export async function refreshFleetVehicle(ui, vehicle) {
  await ui.clickIn(
    "[data-testid=fleet-entry]",
    vehicle,
    "Refresh snapshot from artist library",
  );
  await ui.see("Snapshot refreshed");
}

/** Routes every leg of the tour lacking a route, from the open fleet. */
export async function routeAll(ui) {
  await ui.click("Route all", FLEET);
}
