// The review step of a sales upload: each sale the file gave, to keep or drop, match to an item
// and variant, and correct; with the totals per payment and currency below.
import { Input } from "../../kit";
import { symbolOf, MERCH_CURRENCIES } from "../money";
import { byName, variantsOf, type Row } from "../inventory";
import { matchVariant, reviewChips, type ReviewRow } from "../sales";
import { plural, selectClass } from "./ui";

/** The review table's columns, one per field of a row, in the row's order. */
const REVIEW_COLUMNS = [
  "Keep",
  "Item",
  "Variant",
  "Quantity",
  "Currency",
  "Unit price",
  "Payment",
] as const;

export function SalesReview({
  rows,
  items,
  onRows,
}: {
  rows: ReviewRow[];
  items: Row[];
  onRows: (rows: ReviewRow[]) => void;
}) {
  const set = (i: number, change: Partial<ReviewRow>) =>
    onRows(rows.map((r, j) => (j === i ? { ...r, ...change } : r)));
  const unmatched = rows.filter((r) => r.keep && !r.matchItemId).length;
  const sorted = [...items].sort(byName);
  return (
    <>
      <p className="text-sm">
        Found {plural(rows.length, "sale")}. Uncheck anything that&apos;s wrong,
        pick an item for unmatched rows, then confirm.
      </p>
      {unmatched > 0 && (
        <p className="text-sm text-red-600">
          {unmatched === 1 ? "1 row couldn't" : `${unmatched} rows couldn't`} be
          matched to an inventory item. Pick one from the dropdown or uncheck
          them to skip.
        </p>
      )}
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead>
            <tr className="text-left text-xs text-muted-foreground">
              {REVIEW_COLUMNS.map((c) => (
                <th key={c} scope="col" className="px-1 pb-1 font-medium">
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => {
              const item = items.find((x) => x.id === r.matchItemId) ?? null;
              const vs = variantsOf(item);
              return (
                <tr
                  key={i}
                  data-testid="review-row"
                  className={`border-t align-top ${r.keep ? "" : "opacity-50"}`}
                >
                  <td className="p-1">
                    <input
                      type="checkbox"
                      aria-label="Keep"
                      checked={r.keep}
                      onChange={(e) => set(i, { keep: e.target.checked })}
                    />
                  </td>
                  <td className="p-1">
                    <select
                      aria-label="Item"
                      className={`${selectClass} ${r.matchItemId ? "" : "border-red-500"}`}
                      value={r.matchItemId ?? ""}
                      onChange={(e) => {
                        const next =
                          items.find((x) => x.id === e.target.value) ?? null;
                        set(i, {
                          matchItemId: next?.id ?? null,
                          variant:
                            matchVariant(next, r.variantRaw) ?? r.variantRaw,
                        });
                      }}
                    >
                      <option value="">— pick an item —</option>
                      {sorted.map((x) => (
                        <option key={x.id} value={x.id}>
                          {String(x.name ?? "")}
                        </option>
                      ))}
                    </select>
                    <span className="block text-xs text-muted-foreground">
                      from: {r.itemRaw}
                      {r.variantRaw ? ` · ${r.variantRaw}` : ""}
                    </span>
                  </td>
                  <td className="p-1">
                    {vs.length > 0 && (
                      <select
                        aria-label="Variant"
                        className={selectClass}
                        value={vs.includes(r.variant) ? r.variant : ""}
                        onChange={(e) => set(i, { variant: e.target.value })}
                      >
                        <option value="">(no variant)</option>
                        {vs.map((v) => (
                          <option key={v}>{v}</option>
                        ))}
                      </select>
                    )}
                  </td>
                  <td className="p-1">
                    <Input
                      aria-label="Quantity"
                      type="number"
                      min="1"
                      className="w-16"
                      value={r.quantity}
                      onChange={(e) =>
                        set(i, {
                          quantity: parseInt(e.target.value, 10) || 1,
                        })
                      }
                    />
                  </td>
                  <td className="p-1">
                    <select
                      aria-label="Currency"
                      className={selectClass}
                      value={r.currency}
                      onChange={(e) => set(i, { currency: e.target.value })}
                    >
                      {[...new Set([...MERCH_CURRENCIES, r.currency])].map(
                        (c) => (
                          <option key={c}>{c}</option>
                        ),
                      )}
                    </select>
                  </td>
                  <td className="p-1">
                    <Input
                      aria-label="Unit price"
                      type="number"
                      step="0.01"
                      min="0"
                      className="w-20"
                      value={r.unit_price}
                      onChange={(e) =>
                        set(i, {
                          unit_price: Number.isFinite(
                            parseFloat(e.target.value),
                          )
                            ? parseFloat(e.target.value)
                            : 0,
                        })
                      }
                    />
                  </td>
                  <td className="p-1">
                    <select
                      aria-label="Payment"
                      className={selectClass}
                      value={r.payment_method}
                      onChange={(e) =>
                        set(i, {
                          payment_method:
                            e.target.value === "cash" ? "cash" : "card",
                        })
                      }
                    >
                      <option value="card">Card</option>
                      <option value="cash">Cash</option>
                    </select>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="flex flex-wrap gap-1">
        {reviewChips(rows).map((c) => (
          <span
            key={`${c.method}${c.currency}`}
            className="rounded bg-muted px-2 text-xs"
            data-testid="review-chip"
          >
            {c.method === "cash" ? "Cash" : "Card"} {symbolOf(c.currency)}
            {(c.pence / 100).toFixed(2)}
          </span>
        ))}
      </div>
    </>
  );
}
