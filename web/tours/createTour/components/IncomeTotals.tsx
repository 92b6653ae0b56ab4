import { Input, Label } from "../../../kit";

/** The dialog's expected and potential income, in the budget's base money. */
export function IncomeTotals({
  id,
  expected,
  potential,
  fromWalkouts,
  onPotential,
}: {
  id: string;
  expected: number;
  potential: string;
  fromWalkouts: boolean;
  onPotential(value: string): void;
}) {
  return (
    <div className="grid grid-cols-2 gap-3">
      <div>
        <Label htmlFor={`${id}-expected`}>Expected Income (GBP)</Label>
        <div className="flex items-center gap-1">
          <span>£</span>
          <Input id={`${id}-expected`} readOnly value={expected.toFixed(2)} />
        </div>
        <p className="mt-1 text-xs text-muted-foreground">
          Auto-calculated from venues
        </p>
      </div>
      <div>
        <Label htmlFor={`${id}-potential`}>Potential Income (GBP)</Label>
        <div className="flex items-center gap-1">
          <span>£</span>
          <Input
            id={`${id}-potential`}
            type="number"
            min="0"
            step="0.01"
            readOnly={fromWalkouts}
            value={potential}
            onChange={(e) => onPotential(e.target.value)}
          />
        </div>
        <p className="mt-1 text-xs text-muted-foreground">
          {fromWalkouts
            ? "Auto-calculated from walkout amounts"
            : "Estimated additional income"}
        </p>
      </div>
    </div>
  );
}
