import { describe, expect, it } from "vitest";
import { personalEntries } from "./calendarEntries";
import { eventForm, eventRecord, newEventForm } from "./personalEvents";

const localMidnight = (d: string) => new Date(`${d}T00:00`).toISOString();

describe("personal event records", () => {
  it("stores an all-day 3–5 May event ending at local midnight of 6 May and shows it on three days", () => {
    const made = eventRecord({
      ...newEventForm("2031-05-03"),
      title: "  Holiday ",
      end: "2031-05-05",
      location: " ",
      notes: " beach ",
    });
    expect(made).toEqual({
      record: {
        title: "Holiday",
        all_day: true,
        starts_at: localMidnight("2031-05-03"),
        ends_at: localMidnight("2031-05-06"),
        location: null,
        notes: "beach",
        color: "#F97316",
      },
    });
    const record = (made as { record: Record<string, unknown> }).record;
    expect(
      personalEntries([{ id: "e", ...record }]).map((e) => e.date),
    ).toEqual(["2031-05-03", "2031-05-04", "2031-05-05"]);
    // Editing shows the last day, not the exclusive end.
    expect(eventForm(record)).toMatchObject({
      allDay: true,
      start: "2031-05-03",
      end: "2031-05-05",
    });
  });

  it("ends a one-day event without an end date at the next local midnight", () => {
    const made = eventRecord({ ...newEventForm("2031-12-31"), title: "NYE" });
    expect(made).toMatchObject({
      record: {
        starts_at: localMidnight("2031-12-31"),
        ends_at: localMidnight("2032-01-01"),
      },
    });
  });

  it("keeps a timed event's local times, and one past midnight shows on its start day only", () => {
    const form = {
      ...newEventForm("2031-05-03"),
      title: "Late show",
      allDay: false,
      startsAt: "2031-05-03T23:00",
      endsAt: "2031-05-04T01:00",
    };
    const made = eventRecord(form) as { record: Record<string, unknown> };
    expect(made.record.starts_at).toBe(
      new Date("2031-05-03T23:00").toISOString(),
    );
    expect(
      personalEntries([{ id: "t", ...made.record }]).map((e) => e.date),
    ).toEqual(["2031-05-03"]);
    expect(eventForm(made.record)).toMatchObject({
      allDay: false,
      startsAt: "2031-05-03T23:00",
      endsAt: "2031-05-04T01:00",
    });
    expect(eventRecord({ ...form, endsAt: "" })).toMatchObject({
      record: { ends_at: null },
    });
  });

  it.each([
    [{ title: "   " }, "Title is required"],
    [{ title: "x", start: "" }, "Start date is required"],
    [{ title: "x", allDay: false, startsAt: "" }, "Start time is required"],
  ])("refuses %o with %s", (patch, error) => {
    expect(eventRecord({ ...newEventForm("2031-05-03"), ...patch })).toEqual({
      error,
    });
  });

  it("starts a new event all day on the date, 09:00–10:00 when timed, in orange", () => {
    expect(newEventForm("2031-05-03")).toMatchObject({
      allDay: true,
      start: "2031-05-03",
      end: "",
      startsAt: "2031-05-03T09:00",
      endsAt: "2031-05-03T10:00",
      color: "#F97316",
    });
  });
});
