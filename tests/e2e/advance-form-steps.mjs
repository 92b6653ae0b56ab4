// The venue's side of an advance as a person clicks it, for either engine: Chromium through the
// browser harness (`browserUi`) and the desktop program (`desktopUi`). It drives the `ui` of
// ./first-week-steps.mjs and waits for its own condition; what the backend then holds is each
// test's to check.

/** On the open advance form: types `answers` (field label -> text, in order) and submits it. */
export async function answerAdvanceForm(ui, answers) {
  for (const [label, value] of Object.entries(answers))
    await ui.fill(label, value);
  await ui.click("Submit Form");
  await ui.see("Thank You!");
}
