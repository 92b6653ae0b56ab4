// @vitest-environment jsdom
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
} from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmProvider, useConfirm, type ConfirmFn } from "./ConfirmProvider";
import { resolveConfirmRequest } from "./confirmRequest";
import { within } from "../../../tests/timeScale.mjs";

describe("resolveConfirmRequest", () => {
  it.each([
    [
      undefined,
      {
        title: "Confirm",
        message: "Are you sure?",
        confirmText: "OK",
        cancelText: "Cancel",
        destructive: false,
      },
    ],
    [
      "Delete this tour?",
      {
        title: "Confirm",
        message: "Delete this tour?",
        confirmText: "OK",
        cancelText: "Cancel",
        destructive: true,
      },
    ],
    [
      { message: "REMOVE the hotel" },
      { message: "REMOVE the hotel", destructive: true },
    ],
    [{ message: "Remove it", destructive: false }, { destructive: false }],
    [
      {
        message: "Save changes?",
        destructive: true,
        title: "Budget",
        confirmText: "Save",
        cancelText: "Back",
      },
      {
        title: "Budget",
        confirmText: "Save",
        cancelText: "Back",
        destructive: true,
      },
    ],
  ])("%j", (request, expected) => {
    expect(resolveConfirmRequest(request)).toMatchObject(expected);
  });
});

let confirm: ConfirmFn;
function Grab() {
  confirm = useConfirm();
  return null;
}
const mount = () =>
  render(
    <ConfirmProvider>
      <Grab />
    </ConfirmProvider>,
  );

// The in-page dialog is its own chunk: its first showing waits for it.
const shown = (text: string) =>
  screen.findByText(text, undefined, { timeout: within(15_000) });

afterEach(() => {
  cleanup();
  delete window.__hostBridge;
});

describe("in-page confirmation", () => {
  it.each([
    [
      "the confirm button",
      () => fireEvent.click(screen.getByTestId("confirm-ok")),
      true,
    ],
    [
      "the cancel button",
      () => fireEvent.click(screen.getByText("Cancel")),
      false,
    ],
    [
      "Escape",
      () =>
        fireEvent.keyDown(screen.getByTestId("confirm-dialog"), {
          key: "Escape",
        }),
      false,
    ],
  ])("settles on %s", async (_how, act_, expected) => {
    mount();
    let answer: Promise<boolean>;
    act(() => {
      answer = confirm("Delete the show?");
    });
    expect(await shown("Delete the show?")).toBeTruthy();
    expect(screen.getByTestId("confirm-ok").className).toContain("bg-red-600");
    act(act_);
    await expect(answer!).resolves.toBe(expected);
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });

  it("settles a replaced confirmation with false and shows the new one", async () => {
    mount();
    let first: Promise<boolean>, second: Promise<boolean>;
    act(() => {
      first = confirm({ message: "First?" });
    });
    act(() => {
      second = confirm({ message: "Second?", confirmText: "Go" });
    });
    await expect(first!).resolves.toBe(false);
    await shown("Second?");
    expect(screen.queryByText("First?")).toBeNull();
    expect(screen.getByTestId("confirm-ok").className).toContain(
      "bg-purple-600",
    );
    act(() => fireEvent.click(screen.getByText("Go")));
    await expect(second!).resolves.toBe(true);
  });

  it("refuses to work outside the provider", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow(
      "useConfirm must be used within a ConfirmProvider",
    );
    spy.mockRestore();
  });
});

describe("desktop confirmation", () => {
  function bridge(answer: () => Promise<unknown>) {
    const invokeHost = vi.fn((_command: string, _args?: unknown) => answer());
    window.__hostBridge = { invokeHost } as never;
    return invokeHost;
  }

  it("asks the native dialog with the filled request", async () => {
    const invokeHost = bridge(async () => true);
    mount();
    await expect(confirm("Delete this?")).resolves.toBe(true);
    expect(invokeHost.mock.calls.map((c) => c.slice(0, 2))).toEqual([
      [
        "HostDialog.confirm",
        {
          message: "Delete this?",
          title: "Confirm",
          okLabel: "OK",
          cancelLabel: "Cancel",
          kind: "warning",
        },
      ],
    ]);
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });

  it("falls back to the in-page dialog when the host call fails", async () => {
    bridge(async () => Promise.reject("Dialog service unavailable"));
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    mount();
    const answer = confirm({ message: "Go on?" });
    await shown("Go on?");
    act(() => fireEvent.click(screen.getByTestId("confirm-ok")));
    await expect(answer).resolves.toBe(true);
    spy.mockRestore();
  });
});
