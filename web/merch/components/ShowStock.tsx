// What is left of the tour's stock tonight, item by item, the low ones marked.
import { Link } from "react-router";
import { byName, variantsOf } from "../inventory";
import type { Inventory } from "../data";
import { num } from "../money";
import { ItemPicture } from "./MerchInventory";
import { plural } from "./ui";

export function StockSection({
  inv,
  inventoryUrl,
}: {
  inv: Inventory;
  inventoryUrl: string;
}) {
  const stockStart = inv.stock.reduce(
    (a, r) => a + num(r.starting_quantity),
    0,
  );
  const stockLeft = inv.stock.reduce((a, r) => a + num(r.quantity_on_hand), 0);
  return (
    <section className="flex flex-col gap-2" aria-label="Stock remaining">
      <div className="flex items-center gap-2">
        <h2 className="flex-1 text-lg font-semibold">Stock remaining</h2>
        <Link to={inventoryUrl} className="text-sm">
          Edit inventory →
        </Link>
      </div>
      {inv.items.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No merch items set up yet. <Link to={inventoryUrl}>Add some</Link>{" "}
          from the inventory page.
        </p>
      ) : (
        <>
          <p className="text-sm text-muted-foreground">
            {stockLeft} of {stockStart} across{" "}
            {plural(inv.items.length, "item")}
          </p>
          {[...inv.items].sort(byName).map((item) => {
            const rows = inv.stock.filter((r) => r.item_id === item.id);
            const start = rows.reduce(
              (a, r) => a + num(r.starting_quantity),
              0,
            );
            const left = rows.reduce((a, r) => a + num(r.quantity_on_hand), 0);
            const low = start > 0 && Math.round((left / start) * 100) < 20;
            return (
              <div
                key={item.id}
                className="flex items-center gap-2 text-sm"
                data-testid="stock-item"
              >
                <ItemPicture item={item} />
                <div className="flex-1">
                  <span className="font-medium">{String(item.name ?? "")}</span>
                  <span className="block text-xs text-muted-foreground">
                    {variantsOf(item).join(" · ")}
                  </span>
                </div>
                {start > 0 ? (
                  <span>
                    <span
                      className={
                        low ? "font-semibold text-red-600" : "font-semibold"
                      }
                    >
                      {left}
                    </span>{" "}
                    of {start}
                  </span>
                ) : (
                  <span className="text-muted-foreground">no stock set</span>
                )}
              </div>
            );
          })}
        </>
      )}
    </section>
  );
}
