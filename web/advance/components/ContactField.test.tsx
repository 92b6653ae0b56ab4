// @vitest-environment jsdom
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
} from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ContactField } from "./CategoryCardSections";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("a recipients field that saves as the user types", () => {
  it("keeps what was typed when an older save's stored value arrives late, and takes changes made elsewhere", async () => {
    const sent: string[] = [];
    const finish: (() => void)[] = [];
    const onSave = (v: string) => {
      sent.push(v);
      return new Promise<void>((resolve) => finish.push(resolve));
    };
    const field = (value: string) => (
      <ContactField
        label="Recipients"
        placeholder=""
        value={value}
        onSave={onSave}
      />
    );
    const { rerender } = render(field(""));
    const input = () => screen.getByLabelText<HTMLInputElement>("Recipients");

    // A pause in the typing saves the first part; the rest is typed and saved after it.
    fireEvent.change(input(), { target: { value: "venu" } });
    act(() => void vi.advanceTimersByTime(800));
    fireEvent.change(input(), { target: { value: "venue@example.org" } });
    act(() => void vi.advanceTimersByTime(800));
    expect(sent).toEqual(["venu", "venue@example.org"]);

    // The first save's stored value reaches the field while the second is on its way.
    rerender(field("venu"));
    expect(input().value).toBe("venue@example.org");

    await act(async () => finish.forEach((f) => f()));
    rerender(field("venue@example.org"));
    expect(input().value).toBe("venue@example.org");

    // Nothing typed, nothing on its way: another device's change is shown.
    rerender(field("office@example.org"));
    expect(input().value).toBe("office@example.org");
  });
});
