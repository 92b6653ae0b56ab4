// @vitest-environment jsdom
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
} from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Payload } from "../pipelines";
import { CreateTourDialog } from "./components/CreateTourDialog";

const alerts: string[] = [];
beforeEach(() => {
  alerts.length = 0;
  window.alert = (m?: unknown) => void alerts.push(String(m));
});
afterEach(cleanup);

const rates = async () => 1;
// The dialog's own crew read would reach for the network and log after the file ends.
const noCrew = async () => [];
const input = (label: string) =>
  screen.getByLabelText(label, { exact: true }) as HTMLInputElement;

function fillTour(name = "Autumn Run") {
  fireEvent.click(screen.getByRole("button", { name: "New Tour" }));
  fireEvent.change(input("Tour Name"), { target: { value: name } });
  fireEvent.change(input("Start Date"), { target: { value: "2026-10-01" } });
  fireEvent.change(input("End Date"), { target: { value: "2026-10-03" } });
}

function addVenue(name: string, guaranteed: string, potential = "") {
  fireEvent.change(input("Venue Name"), { target: { value: name } });
  fireEvent.change(input("Date"), { target: { value: "2026-10-02" } });
  fireEvent.change(input("✓ Guaranteed"), { target: { value: guaranteed } });
  if (potential)
    fireEvent.change(input("⏳ Potential"), { target: { value: potential } });
  fireEvent.click(screen.getByRole("button", { name: "Add Venue" }));
}

const dialogOpen = () => screen.queryByText("Create New Tour") !== null;

describe("the create-tour dialog", () => {
  it("without an artist it warns, and creating says so instead of calling the pipeline", async () => {
    const pipeline = vi.fn();
    render(
      <CreateTourDialog
        onCreateTour={pipeline}
        defaultArtist={null}
        getRate={rates}
        readCrew={noCrew}
      />,
    );
    fillTour();
    expect(screen.getByText("⚠️ No artist selected")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create Tour" }));
    });
    expect(alerts).toEqual(["Please select an artist"]);
    expect(pipeline).not.toHaveBeenCalled();
    expect(dialogOpen()).toBe(true);
  });

  it("hands the pipeline one payload, ignores clicks while it runs, then closes and resets", async () => {
    let finish: (tour: Record<string, unknown>) => void = () => undefined;
    const pipeline = vi.fn(
      (_p: Payload) =>
        new Promise<Record<string, unknown>>((r) => (finish = r)),
    );
    render(
      <CreateTourDialog
        onCreateTour={pipeline}
        defaultArtist="Quiet Engines"
        getRate={rates}
        readCrew={noCrew}
      />,
    );
    fillTour();
    fireEvent.change(screen.getByLabelText("Home Country"), {
      target: { value: "" },
    });
    addVenue("Paradiso", "1000", "250");
    const create = screen.getByRole("button", {
      name: "Create Tour",
    }) as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(create);
      fireEvent.click(create);
    });
    expect(create.disabled).toBe(true);
    expect(pipeline).toHaveBeenCalledTimes(1);
    expect(pipeline.mock.calls[0]![0]).toMatchObject({
      name: "Autumn Run",
      artist_name: "Quiet Engines",
      start_date: "2026-10-01",
      end_date: "2026-10-03",
      status: "planning",
      budget_currency: "GBP",
      home_country: null,
      expected_income_gbp: 1000,
      potential_income_gbp: 250,
      routing_image_url: null,
      selectedCrew: [],
      venues: [
        { venue_name: "Paradiso", gross_fee: 1000, potential_walkout: 1250 },
      ],
    });
    await act(async () => finish({ id: "t1", start_date: "2026-10-01" }));
    expect(dialogOpen()).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "New Tour" }));
    expect([
      input("Tour Name").value,
      screen.queryAllByTestId("venue-deal").length,
    ]).toEqual(["", 0]);
    expect(
      (screen.getByLabelText("Home Country") as HTMLSelectElement).value,
    ).toBe("GB");
  });

  it("a failed creation alerts and keeps everything; Cancel keeps the entries too", async () => {
    const pipeline = vi.fn(async () => {
      throw new Error("row-level security says no");
    });
    render(
      <CreateTourDialog
        onCreateTour={pipeline}
        defaultArtist="Quiet Engines"
        getRate={rates}
        readCrew={noCrew}
      />,
    );
    fillTour("Kept");
    addVenue("Melkweg", "500");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create Tour" }));
    });
    expect(alerts).toEqual([
      "Failed to create tour: row-level security says no",
    ]);
    expect(dialogOpen()).toBe(true);
    expect(
      (screen.getByRole("button", { name: "Create Tour" }) as HTMLButtonElement)
        .disabled,
    ).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(dialogOpen()).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "New Tour" }));
    expect([
      input("Tour Name").value,
      screen.queryAllByTestId("venue-deal").length,
    ]).toEqual(["Kept", 1]);
  });

  it("the potential income is typed freely without venues, and comes from the walk-outs once there are some", async () => {
    const pipeline = vi.fn(async () => undefined);
    render(
      <CreateTourDialog
        onCreateTour={pipeline}
        defaultArtist="Quiet Engines"
        getRate={rates}
        readCrew={noCrew}
      />,
    );
    fillTour();
    const potential = () => input("Potential Income (GBP)");
    expect(screen.getByText("Estimated additional income")).toBeTruthy();
    fireEvent.change(potential(), { target: { value: "300" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create Tour" }));
    });
    expect(pipeline.mock.calls[0]).toMatchObject([
      { potential_income_gbp: 300, expected_income_gbp: 0, venues: [] },
    ]);

    fillTour();
    addVenue("Roundhouse", "800", "120");
    expect([
      potential().readOnly,
      potential().value,
      input("Expected Income (GBP)").value,
    ]).toEqual([true, "120.00", "800.00"]);
    expect(
      screen.getByText("Auto-calculated from walkout amounts"),
    ).toBeTruthy();
  });
});
