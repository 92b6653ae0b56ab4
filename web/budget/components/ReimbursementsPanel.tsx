import { Button, Card, toast } from "../../kit";
import {
  formatGbp,
  sumBy,
  flipReimbursement,
  reimbursementItems,
  type PayerEntry,
} from "../../money";

const PAYER_LABEL: Record<string, string> = {
  funding: "Funding",
  promoter: "Promoter",
  band: "Band",
};

/** What the band paid upfront and a funding source or the promoter owes back. */
export function ReimbursementsPanel({
  linesByType,
  fundingSources,
  onWrite,
}: {
  linesByType: readonly [string, readonly Record<string, unknown>[]][];
  fundingSources: readonly { id: string; name?: unknown }[];
  /** Writes a line's split; absent for users who may not edit. */
  onWrite?: (
    lineType: string,
    lineId: string,
    split: PayerEntry[],
  ) => Promise<unknown>;
}) {
  const items = reimbursementItems(linesByType, fundingSources);
  if (items.length === 0) return null;
  const due = sumBy(
    items.filter((i) => !i.paid),
    (i) => i.amount,
  );
  const paid = sumBy(
    items.filter((i) => i.paid),
    (i) => i.amount,
  );
  return (
    <Card
      className="flex flex-col gap-2 p-3 text-sm"
      data-testid="reimbursements"
    >
      <h3 className="font-semibold">Reimbursements due to band</h3>
      <p className="text-muted-foreground">
        Cost lines the band paid upfront that a funding source or promoter has
        agreed to cover. Mark as paid in a follow-up (coming soon).
      </p>
      {items.map((item) => (
        <div
          key={`${item.lineId}:${item.allocIndex}`}
          className="flex items-center justify-between gap-2"
          data-testid="reimbursement"
        >
          <span>
            {item.description}{" "}
            <span className="text-muted-foreground">
              {PAYER_LABEL[item.payer] ?? item.payer}
              {item.fundingSourceName ? ` · ${item.fundingSourceName}` : ""}
            </span>
          </span>
          <span className={item.paid ? "" : "font-semibold text-amber-700"}>
            {formatGbp(item.amount)}
          </span>
          {onWrite ? (
            <Button
              size="sm"
              variant="outline"
              onClick={() =>
                void onWrite(
                  item.lineType,
                  item.lineId,
                  flipReimbursement(item),
                )
                  .then(() =>
                    toast({
                      title: item.paid ? "Marked as due" : "Marked as paid",
                    }),
                  )
                  .catch((e: unknown) =>
                    toast({
                      title: "Could not update status",
                      description: e instanceof Error ? e.message : String(e),
                      variant: "destructive",
                    }),
                  )
              }
            >
              {item.paid ? "Paid · undo" : "Mark paid"}
            </Button>
          ) : (
            <span>{item.paid ? "Paid" : "Due"}</span>
          )}
        </div>
      ))}
      <p className="font-semibold">Total due {formatGbp(due)}</p>
      {paid > 0 && <p>Total paid {formatGbp(paid)}</p>}
    </Card>
  );
}
