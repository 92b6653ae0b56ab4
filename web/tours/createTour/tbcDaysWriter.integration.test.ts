// @vitest-environment jsdom
/**
 * A new tour's "TBC" days against the real local backend: written once for a tour without
 * days, never on top of existing days, and a refused write (a tour the user may not change)
 * is logged, not thrown.
 */
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  createAccount,
  serviceClient,
  SKIP_MESSAGE,
} from "../../identity/testing/backend";
import { openPage } from "../../sync/testing/page";
import { within } from "../../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("TBC days on the backend", () => {
  const admin = backendConfigured ? serviceClient() : null!;
  const own = {
    id: randomUUID(),
    name: `TBC Artist ${randomUUID().slice(0, 8)}`,
  };
  const foreign = {
    id: randomUUID(),
    name: `Other Artist ${randomUUID().slice(0, 8)}`,
  };
  const tours = {
    fresh: randomUUID(),
    withDays: randomUUID(),
    foreign: randomUUID(),
  };
  let addTbcDaysIfEmpty: typeof import("./tbcDaysWriter").addTbcDaysIfEmpty;
  let page: Awaited<ReturnType<typeof openPage>>;

  const days = async (tourId: string) =>
    (
      await admin
        .from("tour_dates")
        .select("date, name, city, country, day_type")
        .eq("tour_id", tourId)
        .order("date")
    ).data ?? [];

  beforeAll(async () => {
    const me = await createAccount("tbc");
    const stranger = await createAccount("tbc-stranger");
    const setup = [
      await admin.from("artists").insert([
        { id: own.id, name: own.name, owner_email: me.email },
        { id: foreign.id, name: foreign.name, owner_email: stranger.email },
      ]),
      await admin.from("tours").insert([
        {
          id: tours.fresh,
          name: "Fresh",
          artist_name: own.name,
          artist_id: own.id,
          start_date: "2026-03-28",
          end_date: "2026-03-30",
        },
        {
          id: tours.withDays,
          name: "Has days",
          artist_name: own.name,
          artist_id: own.id,
          start_date: "2026-04-01",
          end_date: "2026-04-03",
        },
        {
          id: tours.foreign,
          name: "Not mine",
          artist_name: foreign.name,
          artist_id: foreign.id,
          start_date: "2026-05-01",
          end_date: "2026-05-02",
        },
      ]),
      await admin.from("tour_dates").insert({
        tour_id: tours.withDays,
        date: "2026-04-02",
        name: "Booked",
        city: "Leeds",
      }),
    ];
    for (const r of setup) if (r.error) throw new Error(r.error.message);
    page = await openPage();
    const signIn = await (
      await page.sync.backendClient()
    ).auth.signInWithPassword({
      email: me.email,
      password: me.password,
    });
    if (signIn.error) throw signIn.error;
    ({ addTbcDaysIfEmpty } = await import("./tbcDaysWriter"));
  }, within(60_000));

  afterAll(async () => {
    await admin?.from("artists").delete().in("id", [own.id, foreign.id]);
  });

  it("writes one TBC show day per date once, and nothing where days exist", async () => {
    const tbc = (date: string) => ({
      date,
      name: "TBC",
      city: "TBC",
      country: "DE",
      day_type: "show_day",
    });
    const fresh = {
      id: tours.fresh,
      start_date: "2026-03-28",
      end_date: "2026-03-30",
    };
    await addTbcDaysIfEmpty(fresh, "DE");
    await addTbcDaysIfEmpty(fresh, "DE");
    expect(await days(tours.fresh)).toEqual(
      ["2026-03-28", "2026-03-29", "2026-03-30"].map(tbc),
    );

    await addTbcDaysIfEmpty(
      { id: tours.withDays, start_date: "2026-04-01", end_date: "2026-04-03" },
      "DE",
    );
    expect((await days(tours.withDays)).map((d) => d.name)).toEqual(["Booked"]);
  });

  it("a refused write is logged and the caller goes on", async () => {
    await expect(
      addTbcDaysIfEmpty(
        { id: tours.foreign, start_date: "2026-05-01", end_date: "2026-05-02" },
        null,
      ),
    ).resolves.toBeUndefined();
    expect(await days(tours.foreign)).toEqual([]);
    expect(
      page.lines.some(
        (l) =>
          l.level === "error" &&
          l.text.startsWith("[CreateTour] Could not add the tour's TBC days"),
      ),
    ).toBe(true);
  });
});
