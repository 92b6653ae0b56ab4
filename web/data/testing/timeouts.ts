/**
 * Runs before every test file: Testing Library's `findBy…`/`waitFor` give up after one second by
 * default, which a busy machine can miss while rendering; its limit follows the machine too. Only
 * files with a document use it, so the others do not load it.
 */
import { within } from "../../../tests/timeScale.mjs";

if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/dom");
  configure({ asyncUtilTimeout: within(10_000) });
}
