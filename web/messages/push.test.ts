import { afterEach, describe, expect, it, vi } from "vitest";

const remoteDelete = vi.fn();
const upsert = vi.fn();
vi.mock("../sync", () => ({
  api: {
    session: { account: async () => ({ data: { user: { id: "u1" } } }) },
    remote: { delete: remoteDelete, upsert },
    entities: { User: { update: vi.fn() } },
    functions: { invoke: vi.fn() },
  },
}));

const push = await import("./push");

afterEach(() => {
  vi.unstubAllGlobals();
  remoteDelete.mockReset();
  push.resetPushStateForTests();
});

describe("push registration off the mobile shell", () => {
  it("sign-out's unregister deletes nothing when this page registered no token", async () => {
    await push.initPushNotifications();
    await push.unregisterCurrentDeviceToken();
    expect(remoteDelete).not.toHaveBeenCalled();
    expect(upsert).not.toHaveBeenCalled();
  });

  it("the widget bridge answers { value: null } and does nothing", async () => {
    expect(await push.SharedAppGroup.getItem({ key: "supabase_url" })).toEqual({
      value: null,
    });
    await expect(push.SharedAppGroup.clearAll()).resolves.toBeUndefined();
  });

  it("a shell that is not native counts as no mobile platform", () => {
    vi.stubGlobal("Capacitor", {
      isNativePlatform: () => false,
      getPlatform: () => "web",
    });
    expect(push.mobilePlatform()).toBeNull();
    vi.stubGlobal("Capacitor", {
      isNativePlatform: () => true,
      getPlatform: () => "android",
    });
    expect(push.mobilePlatform()).toBe("android");
  });

  it.each([
    [{ kind: "broadcast" }, null],
    [
      {
        kind: "advance_message",
        tour_id: "t 1",
        venue_id: "v",
        category: "a&b",
      },
      "/advance?id=t%201&venueId=v&category=a%26b",
    ],
    [
      { kind: "schedule_change", tour_id: "t", venue_date: "2026-05-01" },
      "/quelvar-tour?id=t&date=2026-05-01",
    ],
    [{ kind: "other", tour_id: "t" }, null],
  ])("a tapped push %j opens %j", (data, target) => {
    expect(push.pushTarget(data)).toBe(target);
  });
});
