// The merch night's settlement: the net of each currency after the venue's cut, seller and card
// fees, the attendance and takings per head, the breakdown, and the card-fee and push dialogs.
import { useState } from "react";
import { Badge, Button, Input } from "../../kit";
import { addMoney } from "../../money";
import type { Row } from "../inventory";
import { money, symbolOf } from "../money";
import {
  breakdownRows,
  type calcSettlement,
  type cardProcessorOf,
} from "../settlement";
import { PushDialog } from "./PushDialog";
import { CardFeeDialog } from "./SettlementDialogs";
import type { Night } from "../data";

/** The attendance as typed (saved shortly after typing stops, and on leaving the field). */
export interface AttendanceField {
  shown: string;
  change: (text: string) => void;
  blur: () => void;
}

export function SettlementSection({
  show: s,
  tour,
  night: n,
  settlement,
  processor,
  attendance,
}: {
  show: Row;
  tour: Row | null;
  night: Night;
  settlement: ReturnType<typeof calcSettlement>;
  processor: ReturnType<typeof cardProcessorOf>;
  attendance: AttendanceField;
}) {
  const [cardOpen, setCardOpen] = useState(false);
  const [pushOpen, setPushOpen] = useState(false);
  const [breakdownOpen, setBreakdownOpen] = useState(
    () => localStorage.getItem("merchBreakdownOpen") === "true",
  );
  const grossCurrencies = Object.keys(settlement.grossByCurrency);
  const hasGross = grossCurrencies.length > 0;
  const att = parseInt(attendance.shown, 10);
  return (
    <>
      <section
        className="flex flex-col gap-2 rounded-lg border p-3"
        aria-label="Tonight's net settlement"
      >
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">
            Tonight&apos;s net settlement
          </h2>
          {!!s.merch_pushed_to_budget_at && <Badge>Pushed</Badge>}
          <Button variant="outline" size="sm" onClick={() => setCardOpen(true)}>
            {processor
              ? `${String(tour?.card_processor_name || "Card")} · ${processor.percentage}%`
              : "Add card fee"}
          </Button>
        </div>
        {hasGross ? (
          Object.entries(settlement.netByCurrency).map(([cur, net]) => {
            const ded = addMoney(
              settlement.concessionDeductionsByCurrency[cur],
              settlement.feeDeductionsByCurrency[cur],
              settlement.processorDeductionsByCurrency[cur],
            );
            return (
              <div key={cur} data-testid="net-line">
                <span className="text-sm text-muted-foreground">Net {cur}</span>{" "}
                <span
                  className={`text-xl font-bold ${net < 0 ? "text-red-600" : ""}`}
                >
                  {money(cur, net)}
                </span>
                {ded > 0 && (
                  <span className="block text-xs text-muted-foreground">
                    from {money(cur, settlement.grossByCurrency[cur] ?? 0)}{" "}
                    gross · −{money(cur, ded)} deductions
                  </span>
                )}
              </div>
            );
          })
        ) : (
          <p className="text-sm text-muted-foreground">
            No sales yet — upload a card summary or add a sale below.
          </p>
        )}
        <div className="flex items-center gap-2 text-sm">
          <label htmlFor="attend">Attend</label>
          <Input
            id="attend"
            className="w-24"
            inputMode="numeric"
            value={attendance.shown}
            onChange={(e) => attendance.change(e.target.value)}
            onBlur={attendance.blur}
          />
          {att > 0 && hasGross && (
            <span data-testid="per-head">
              /head{" "}
              {grossCurrencies
                .map(
                  (c) =>
                    `${symbolOf(c)}${((settlement.grossByCurrency[c] ?? 0) / att).toFixed(2)}`,
                )
                .join(" + ")}
            </span>
          )}
        </div>
        <div className="flex gap-2">
          {hasGross && (
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                localStorage.setItem(
                  "merchBreakdownOpen",
                  String(!breakdownOpen),
                );
                setBreakdownOpen(!breakdownOpen);
              }}
            >
              View breakdown
            </Button>
          )}
          <Button
            size="sm"
            disabled={!hasGross}
            onClick={() => setPushOpen(true)}
          >
            Push to Budget
          </Button>
        </div>
        {breakdownOpen && hasGross && <Breakdown settlement={settlement} />}
      </section>
      {tour && (
        <CardFeeDialog
          open={cardOpen}
          onOpenChange={(o) => !o && setCardOpen(false)}
          tour={tour}
        />
      )}
      <PushDialog
        open={pushOpen}
        onOpenChange={(o) => !o && setPushOpen(false)}
        tour={tour}
        tourDate={s}
        sales={n.sales}
        concessions={n.concessions}
        sellerFees={n.fees}
        cardProcessor={processor}
        cashReceipts={n.receipts}
      />
    </>
  );
}

function Breakdown({
  settlement,
}: {
  settlement: ReturnType<typeof calcSettlement>;
}) {
  const rows = breakdownRows(settlement);
  const withCard = rows.some((r) => r.card > 0);
  return (
    <table className="text-sm" data-testid="breakdown">
      <thead>
        <tr>
          <th className="text-left">Currency</th>
          <th>Gross</th>
          <th>Venue cut</th>
          <th>Seller fees</th>
          {withCard && <th>Card fees</th>}
          <th>Net</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.currency}>
            <td>{r.currency}</td>
            <td className="text-right">{money(r.currency, r.gross)}</td>
            <td className="text-right">−{money(r.currency, r.venue)}</td>
            <td className="text-right">−{money(r.currency, r.fees)}</td>
            {withCard && (
              <td className="text-right">−{money(r.currency, r.card)}</td>
            )}
            <td
              className={`text-right font-semibold ${r.net < 0 ? "text-red-600" : ""}`}
            >
              {money(r.currency, r.net)}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
