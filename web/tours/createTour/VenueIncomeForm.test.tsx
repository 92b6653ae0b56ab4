// @vitest-environment jsdom
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
  within,
} from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { VenueDeal } from "../venueDeal";
import { VenueIncomeForm } from "./components/VenueIncomeForm";
import type { RateLookup } from "./importedVenues";
import {
  canSaveVenue,
  emptyVenueForm,
  formToDeal,
  type VenueFormState,
} from "./venueForm";

afterEach(cleanup);

let listed: VenueDeal[] = [];
function Harness({
  getRate,
  budget = "GBP",
}: {
  getRate: RateLookup;
  budget?: string;
}) {
  const [venues, setVenues] = useState<VenueDeal[]>([]);
  listed = venues;
  return (
    <VenueIncomeForm
      venues={venues}
      onChange={setVenues}
      budgetCurrency={budget}
      getRate={getRate}
    />
  );
}

const rates: RateLookup = async (from, to) =>
  from === "EUR" && to === "GBP"
    ? 0.85
    : from === "CHF"
      ? Promise.reject(new Error("down"))
      : 1;
const whtBox = () =>
  screen.getByRole("checkbox", { name: /Subject to WHT/ }) as HTMLInputElement;
const whtRate = () => screen.getByLabelText("WHT %") as HTMLInputElement;
const country = () => screen.getByLabelText("Country") as HTMLSelectElement;

describe("the venue form", () => {
  it("a country in the tax table suggests its WHT; any other clears it", () => {
    render(<Harness getRate={rates} />);
    const steps: Array<[string, boolean, string, boolean]> = [
      // [country, WHT ticked, WHT %, "(auto-suggested)" shown]
      ["DE", true, "15", true],
      ["GB", false, "", false],
      ["JP", true, "20.42", true],
      ["", false, "", false],
    ];
    for (const [code, ticked, rate, suggested] of steps) {
      fireEvent.change(country(), { target: { value: code } });
      expect(
        [
          whtBox().checked,
          whtRate().value,
          !!screen.queryByText("(auto-suggested)"),
        ],
        code,
      ).toEqual([ticked, rate, suggested]);
      expect(!!screen.queryByText(`⚠️ WHT applies: ${rate}%`), code).toBe(
        suggested,
      );
    }
  });

  it("ticking WHT takes the table's rate, keeps a typed rate elsewhere, unticking clears", () => {
    render(<Harness getRate={rates} />);
    fireEvent.change(country(), { target: { value: "FR" } });
    fireEvent.click(whtBox()); // off
    expect([whtBox().checked, whtRate().value]).toEqual([false, ""]);
    fireEvent.click(whtBox()); // on again: the table's rate
    expect([whtBox().checked, whtRate().value]).toEqual([true, "15"]);
    fireEvent.change(country(), { target: { value: "GB" } });
    fireEvent.change(whtRate(), { target: { value: "7" } });
    fireEvent.click(whtBox());
    expect([whtBox().checked, whtRate().value]).toEqual([true, "7"]);
  });

  it("a foreign currency fetches its rate; a failed fetch is 1; the deal is listed with its net", async () => {
    render(<Harness getRate={rates} />);
    const add = screen.getByRole("button", {
      name: "Add Venue",
    }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Venue Name"), {
      target: { value: "Paradiso" },
    });
    fireEvent.change(screen.getByLabelText("City"), {
      target: { value: "Amsterdam" },
    });
    fireEvent.change(screen.getByLabelText("Date"), {
      target: { value: "2026-05-01" },
    });
    expect(add.disabled).toBe(true); // no money yet
    fireEvent.change(screen.getByLabelText("✓ Guaranteed"), {
      target: { value: "1000" },
    });
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Currency"), {
        target: { value: "CHF" },
      });
    });
    expect(screen.getByTestId("venue-rate").textContent).toBe(
      "Rate: 1 CHF = 1.0000 GBP",
    );
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Currency"), {
        target: { value: "EUR" },
      });
    });
    expect(screen.getByTestId("venue-rate").textContent).toBe(
      "Rate: 1 EUR = 0.8500 GBP",
    );
    fireEvent.click(
      screen.getByRole("checkbox", { name: "Subject to agent commission" }),
    );
    fireEvent.change(country(), { target: { value: "DE" } });
    fireEvent.change(screen.getByLabelText("Buyout Amount (€)"), {
      target: { value: "200" },
    });
    fireEvent.click(
      screen.getByRole("checkbox", {
        name: "Agent commission applies to buyout",
      }),
    );
    fireEvent.click(add);

    expect(listed).toHaveLength(1);
    expect(listed[0]).toMatchObject({
      gross_fee: 1000,
      potential_walkout: 1000,
      exchange_rate: 0.85,
      withholding_tax_rate: 15,
      buyout_commissioned: true,
    });
    const card = within(screen.getByTestId("venue-deal"));
    expect(card.getByTestId("venue-net").textContent).toBe("£790.50");
    expect(card.getByText(/Gross Fee: €1,000.00/).textContent).toBe(
      "Gross Fee: €1,000.00 (≈ £850.00)",
    );
    expect(card.getByText(/Agent Comm/).textContent).toBe(
      "- Agent Comm 10% (from gross) (£102.00)",
    );
    // The form is empty again, back in GBP with the default commission.
    expect(
      (screen.getByLabelText("Venue Name") as HTMLInputElement).value,
    ).toBe("");
    expect((screen.getByLabelText("Currency") as HTMLSelectElement).value).toBe(
      "GBP",
    );
    expect(
      (screen.getByLabelText("Agent commission %") as HTMLInputElement).value,
    ).toBe("10");
  });

  it("editing loads the row back and updates it in place", async () => {
    render(<Harness getRate={rates} />);
    for (const [name, date] of [
      ["One", "2026-05-01"],
      ["Two", "2026-05-02"],
    ]) {
      fireEvent.change(screen.getByLabelText("Venue Name"), {
        target: { value: name },
      });
      fireEvent.change(screen.getByLabelText("Date"), {
        target: { value: date },
      });
      fireEvent.change(screen.getByLabelText("✓ Guaranteed"), {
        target: { value: "100" },
      });
      fireEvent.click(screen.getByRole("button", { name: "Add Venue" }));
    }
    const ids = listed.map((v) => v.id);
    fireEvent.click(screen.getByRole("button", { name: "Edit One" }));
    expect(
      (screen.getByLabelText("Venue Name") as HTMLInputElement).value,
    ).toBe("One");
    fireEvent.change(screen.getByLabelText("✓ Guaranteed"), {
      target: { value: "250" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Update Venue" }));
    expect(listed.map((v) => [v.id, v.venue_name, v.gross_fee])).toEqual([
      [ids[0], "One", 250],
      [ids[1], "Two", 100],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Delete Two" }));
    expect(listed.map((v) => v.venue_name)).toEqual(["One"]);
  });
});

describe("form rules", () => {
  const form = (f: Partial<VenueFormState>): VenueFormState => ({
    ...emptyVenueForm(),
    ...f,
  });
  it.each<[string, Partial<VenueFormState>, boolean]>([
    [
      "complete",
      { venue_name: "A", date: "2026-01-01", guaranteed_amount: "1" },
      true,
    ],
    [
      "potential alone is money",
      { venue_name: "A", date: "2026-01-01", potential_amount: "5" },
      true,
    ],
    [
      "blank name",
      { venue_name: "  ", date: "2026-01-01", guaranteed_amount: "1" },
      false,
    ],
    ["no date", { venue_name: "A", guaranteed_amount: "1" }, false],
    [
      "no money",
      { venue_name: "A", date: "2026-01-01", guaranteed_amount: "0" },
      false,
    ],
  ])("can save: %s", (_n, f, ok) => {
    expect(canSaveVenue(form(f))).toBe(ok);
  });

  it("the deal carries numbers, the walk-out sum, and no commissioned buyout without a buyout", () => {
    const deal = formToDeal(
      form({
        venue_name: " A ",
        date: "2026-01-01",
        guaranteed_amount: "800",
        potential_amount: "150.5",
        buyout_amount: "",
        buyout_commissioned: true,
        subject_to_withholding_tax: false,
        withholding_tax_rate: "15",
      }),
      "id1",
    );
    expect(deal).toMatchObject({
      id: "id1",
      venue_name: "A",
      guaranteed_amount: 800,
      gross_fee: 800,
      potential_amount: 150.5,
      potential_walkout: 950.5,
      buyout_amount: 0,
      buyout_commissioned: false,
      withholding_tax_rate: 0,
      agent_commission_rate: 10,
      currency: "GBP",
      exchange_rate: 1,
    });
  });
});
