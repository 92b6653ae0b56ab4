// A small tour budget that exercises every section of the documents.
import type { BudgetDocInput } from "./docData";

export const TOUR = {
  id: "t1",
  name: "Spring Run",
  artist_name: "The Larks",
  start_date: "2025-03-30",
  end_date: "2025-04-02",
  starting_cash: 100,
  management_commission_percent: 15,
};

export function fixtureInput(): BudgetDocInput {
  const night = (id: string, date: string, order: number) => ({
    id,
    date,
    order,
    hotel_name: "Premier Inn",
    location: "Leeds",
    number_of_rooms: 2,
    rate_per_room: 90,
    vat_treatment: "plus_vat",
    vat_amount: 36,
    total_cost: 216,
    bulk_group_id: "g1",
    is_consolidated: true,
  });
  return {
    tour: TOUR,
    scenarioName: "Plan A",
    lines: {
      salaries: [
        {
          id: "s1",
          order: 1,
          crew_name: "Ann Lee",
          role: "Tour Manager",
          show_day_rate: 250,
          number_of_show_days: 3,
          travel_day_rate: 100,
          number_of_travel_days: 1,
          total_cost: 850,
        },
      ],
      accommodations: [
        night("a1", "2025-03-30", 1),
        night("a2", "2025-03-31", 2),
        night("a3", "2025-04-01", 3),
      ],
      busExpenses: [
        {
          id: "m1",
          order: 1,
          expense_type: "mileage",
          miles_driven: 240,
          diesel_price_per_litre: 1.5,
          total_cost: 68.19,
          description: "Van diesel",
        },
      ],
      budgetLineItems: [
        { id: "p1", order: 1, category: "per_diems", description: "Per Diems - Ann Lee", quantity: 10, unit_cost: 30, total_cost: 300 },
        { id: "p2", order: 2, category: "per_diems", description: "Per Diems - Ann Lee", quantity: 2, unit_cost: 30, total_cost: 60 },
        {
          id: "g",
          order: 3,
          category: "production_expenses",
          description: "Arts grant lighting",
          quantity: 1,
          unit_cost: 2000,
          total_cost: 2000,
          payer_allocations: [{ payer: "funding", funding_source_id: "fs1", amount: 2000 }],
        },
        { id: "c1", order: 4, category: "merch_costs", description: "T-shirts", quantity: 100, unit_cost: 5.5, total_cost: 550 },
      ],
    },
    incomes: [
      {
        id: "i1",
        date: "2025-03-31",
        description: "Leeds Brudenell",
        currency: "GBP",
        guaranteed_amount_gbp: 6000,
        guaranteed_net_gbp: 5100,
        potential_amount_gbp: 1000,
        potential_net_gbp: 850,
        agent_commission_rate: 10,
        withholding_tax_rate: 5,
        agent_commission_amount_gbp: 600,
        withholding_tax_amount_gbp: 300,
        amount_gbp: 6000,
        actual_received_gbp: 4000,
        actual_agent_commission_gbp: 400,
        actual_wht_gbp: 0,
        settlement_url: "https://h/storage/v1/object/uploads/settle.pdf",
      },
    ],
    allocations: [
      { expense_id: "e1", budget_line_type: "salary", budget_line_id: "s1", allocated_amount: 19.99 },
    ],
    expenses: [
      {
        id: "e1",
        expense_date: "2025-03-31",
        vendor: "Guitar Center",
        category: "production_expenses",
        payment_method: "credit_card",
        amount: 79,
        currency: "USD",
        exchange_rate_to_gbp: 0.79,
        receipt_url: "https://h/storage/v1/object/uploads/r1.jpg",
      },
      { id: "e2", expense_date: "2025-03-30", vendor: "Cafe", category: "misc_expenses", payment_method: "cash", amount: 12.349, currency: "GBP", exchange_rate_to_gbp: 1 },
    ],
    cashEntries: [
      { id: "k1", date: "2025-03-31", description: "Merch float", amount: 50, currency: "GBP" },
      { id: "k2", date: "2025-04-01", description: "Door split", amount: 80, currency: "EUR" },
    ],
    customCategories: [{ id: "cc", key: "merch_costs", label: "Merch Costs" }],
    fundingSources: [
      { id: "fs1", name: "Arts Council", type: "grant", status: "confirmed", exclude_from_mgmt_comm: true, amount_agreed_gbp: 2000, amount_received_gbp: 500 },
    ],
    tourDates: [
      { date: "2025-03-31", name: "Brudenell", city: "Leeds", country: "UK", day_type: "show" },
      { date: "2025-03-30", day_type: "travel" },
    ],
    settings: { commissionPct: 15, contingencyType: "percentage", contingencyValue: 10, notes: "Keep the van light." },
  };
}
