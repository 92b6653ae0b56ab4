import { Pencil, Trash2 } from "lucide-react";
import { Button, COUNTRIES } from "../../../kit";
import {
  amountPrefix,
  computeVenueDeal,
  formatBritish,
  parseAmount,
  type VenueDeal,
} from "../../venueDeal";

const countryName = (code: string | undefined) =>
  COUNTRIES.find((c) => c.code === code)?.name ?? code ?? "";

const money = (currency: string, value: number, decimals = 2) =>
  `${amountPrefix(currency)}${formatBritish(value, decimals)}`;

/** One listed venue deal with its amounts in the deal and the budget currency. */
export function VenueDealCard({
  deal,
  budgetCurrency,
  onEdit,
  onDelete,
}: {
  deal: VenueDeal;
  budgetCurrency: string;
  onEdit(): void;
  onDelete(): void;
}) {
  const r = computeVenueDeal(deal, budgetCurrency);
  const currency = deal.currency || "GBP";
  const foreign = currency !== budgetCurrency;
  const guaranteed = parseAmount(deal.guaranteed_amount ?? deal.gross_fee);
  const potential =
    deal.potential_amount !== undefined && deal.potential_amount !== null
      ? parseAmount(deal.potential_amount)
      : Math.max(0, parseAmount(deal.potential_walkout) - guaranteed);
  const buyout = parseAmount(deal.buyout_amount);
  const place = [deal.city, countryName(deal.country)]
    .filter(Boolean)
    .join(", ");

  return (
    <div data-testid="venue-deal" className="rounded-md border p-3 text-sm">
      <div className="flex items-start justify-between gap-2">
        <div className="space-y-0.5">
          <div className="font-semibold" data-testid="venue-name">
            {deal.venue_name}
          </div>
          <div className="text-xs text-muted-foreground">
            {place} • {deal.date}
          </div>
          <div>
            Gross Fee: {money(currency, r.grossLocal)}
            {foreign && ` (≈ ${money(budgetCurrency, r.grossBase)})`}
          </div>
          <div className="text-xs">
            ✓ Guaranteed {money(currency, guaranteed)}
            {potential > 0 && ` · ⏳ Potential ${money(currency, potential)}`}
          </div>
          {buyout > 0 && (
            <div className="text-xs">
              + Buyout: {money(currency, buyout)}
              {foreign && ` (≈ ${money(budgetCurrency, r.buyoutBase)})`}
            </div>
          )}
          {r.agentCommissionRate > 0 && (
            <div className="text-xs text-red-600">
              - Agent Comm {r.agentCommissionRate}% (from gross) (
              {money(budgetCurrency, r.agentCommissionBase)})
            </div>
          )}
          {r.whtRate > 0 && (
            <div className="text-xs text-red-600">
              - WHT {r.whtRate}% ({money(budgetCurrency, r.whtBase)})
            </div>
          )}
          <div className="font-medium">
            Net Fee ({budgetCurrency}):{" "}
            <span data-testid="venue-net">{r.displayNetBase}</span>
          </div>
          {deal.notes && (
            <div className="text-xs italic text-muted-foreground">
              {deal.notes}
            </div>
          )}
        </div>
        <div className="flex gap-1">
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label={`Edit ${deal.venue_name}`}
            onClick={onEdit}
          >
            <Pencil className="h-4 w-4" />
          </Button>
          <Button
            type="button"
            variant="ghost"
            size="icon"
            aria-label={`Delete ${deal.venue_name}`}
            onClick={onDelete}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        </div>
      </div>
    </div>
  );
}
