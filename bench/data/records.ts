/** The records the local store benchmarks write: expenses of a realistic size. */

/** Tours the records spread over, so a lookup by tour matches about 1 in this many rows. */
export const WHERE_TOURS = 1_000;

/** An expense of a realistic size (~700 bytes of JSON). */
export function expense(i: number): Record<string, unknown> {
  return {
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    tour_id: `tour-${i % WHERE_TOURS}`,
    created_by: "5b0e7f0c-8f1a-4c52-9d5e-0b8c2c8a1f11",
    created_at: "2025-06-01T10:00:00.000Z",
    updated_at: new Date(Date.UTC(2025, 5, 1, 10, 0, i % 60)).toISOString(),
    description: `Diesel and tolls for leg ${i} between venues, paid by the tour manager`,
    category: "Travel",
    amount: 123.45 + (i % 100),
    currency: "EUR",
    amount_gbp: 104.12 + (i % 100),
    exchange_rate: 0.8434,
    date: "2025-06-01",
    payment_method: "card",
    receipt_url: `https://storage.example/receipts/${i}.jpg`,
    notes: "Receipt scanned on the bus; VAT reclaimable; allocated to bus and trucking.",
    allocations: [{ line_type: "bus_expense", line_id: `line-${i % 37}`, amount: 50 }],
    _pendingSync: i % 10 === 0,
  };
}

