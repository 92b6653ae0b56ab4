// @vitest-environment jsdom
/**
 * Server functions through `api.functions.invoke` against the real local backend: a refusal
 * reaches the caller in the function's own words, and the answer itself stays readable for
 * callers that look at its status or body.
 */
import "fake-indexeddb/auto";
import { beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  openPage,
  signUpOnPage,
  SKIP_MESSAGE,
  type Page,
} from "./testing/page";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("server function refusals", () => {
  let page: Page;
  beforeAll(async () => {
    page = await openPage();
    await signUpOnPage(page);
  }, within(60_000));

  it.each([
    ["a request without its tour", {}, 400, "tour_id is required"],
    [
      "a broadcast by someone who does not run the tour",
      { tour_id: crypto.randomUUID(), title: "Doors", body: "Doors at 7" },
      403,
      "Only tour admins can send a broadcast",
    ],
  ])("%s: the function's own message", async (_, body, status, message) => {
    const { data, error } = await page.sync.api.functions.invoke(
      "send-push",
      body,
    );
    expect(data).toBeNull();
    expect(error).toBeInstanceOf(Error);
    expect(error!.message).toBe(message);
    // The answer is still whole for callers that read it themselves.
    const answer = (error as Error & { context?: Response }).context!;
    expect(answer.status).toBe(status);
    expect(await answer.json()).toMatchObject({ error: message });
  });
});
