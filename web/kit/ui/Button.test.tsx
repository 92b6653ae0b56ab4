// @vitest-environment jsdom
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
} from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Button } from "./Button";

afterEach(cleanup);

describe("a button whose press starts work", () => {
  it("takes one press while its work runs, and presses again once it ended", async () => {
    let started = 0;
    let finish = () => {};
    const work = () => {
      started++;
      return new Promise<void>((resolve) => (finish = resolve));
    };
    render(<Button onClick={work}>Save</Button>);
    const button = screen.getByRole("button", { name: "Save" });
    // Two presses within one render (a double click).
    fireEvent.click(button);
    fireEvent.click(button);
    expect(started).toBe(1);
    expect(button).toHaveProperty("disabled", true);
    await act(async () => finish());
    expect(button).toHaveProperty("disabled", false);
    fireEvent.click(button);
    expect(started).toBe(2);
  });

  it("leaves a press that starts no work alone: each click counts", () => {
    let pressed = 0;
    render(<Button onClick={() => void pressed++}>Next</Button>);
    const button = screen.getByRole("button", { name: "Next" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(pressed).toBe(2);
    expect(button).toHaveProperty("disabled", false);
  });
});
