// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  LAST_MESSAGE_CHECK_KEY,
  UNREAD_COUNT_KEY,
  unreadAtMount,
} from "./useLayoutUser";

const NOW = 1_000_000;

describe("unread count at mount", () => {
  beforeEach(() => sessionStorage.clear());

  it.each([
    { name: "first mount", check: null, stored: null, recounts: 1, shows: 4 },
    {
      name: "fresh count stored",
      check: NOW - 10_000,
      stored: "2",
      recounts: 0,
      shows: 2,
    },
    {
      name: "time stored without its count",
      check: NOW - 10_000,
      stored: null,
      recounts: 1,
      shows: 4,
    },
    {
      name: "stale count",
      check: NOW - 30_001,
      stored: "2",
      recounts: 1,
      shows: 4,
    },
    {
      name: "unreadable time",
      check: "soon",
      stored: "2",
      recounts: 1,
      shows: 4,
    },
  ])("$name", async ({ check, stored, recounts, shows }) => {
    if (check !== null)
      sessionStorage.setItem(LAST_MESSAGE_CHECK_KEY, String(check));
    if (stored !== null) sessionStorage.setItem(UNREAD_COUNT_KEY, stored);
    const recount = vi.fn(async () => 4);
    expect(await unreadAtMount(recount, NOW)).toBe(shows);
    expect(recount).toHaveBeenCalledTimes(recounts);
    // Whatever was shown is what the next mount within 30 s will show.
    expect(sessionStorage.getItem(UNREAD_COUNT_KEY)).toBe(String(shows));
    if (recounts)
      expect(sessionStorage.getItem(LAST_MESSAGE_CHECK_KEY)).toBe(String(NOW));
  });
});
