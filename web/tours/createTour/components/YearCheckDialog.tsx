import { useEffect, useId, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Label,
} from "../../../kit";
import { yearCheckTexts, yearOptions } from "../yearCheck";

/** Asks which year an imported list belongs to; `onApply` gets the chosen year. */
export function YearCheckDialog({
  foundYear,
  currentYear,
  onCancel,
  onApply,
}: {
  /** Null while closed. */
  foundYear: number | null;
  currentYear: number;
  onCancel(): void;
  onApply(year: number): void;
}) {
  const id = useId();
  const [chosen, setChosen] = useState(foundYear ?? currentYear);
  useEffect(() => {
    if (foundYear !== null) setChosen(foundYear);
  }, [foundYear]);
  if (foundYear === null) return null;
  const texts = yearCheckTexts(foundYear, currentYear);
  return (
    <Dialog open onOpenChange={(open) => !open && onCancel()}>
      <DialogContent data-testid="year-check">
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
          <DialogDescription>{texts.text}</DialogDescription>
        </DialogHeader>
        <div>
          <Label htmlFor={`${id}-year`}>Year</Label>
          <select
            id={`${id}-year`}
            className="flex h-9 w-full rounded-md border border-input bg-transparent px-3 text-sm"
            value={chosen}
            onChange={(e) => setChosen(Number(e.target.value))}
          >
            {yearOptions(currentYear, foundYear).map((y) => (
              <option key={y} value={y}>
                {y}
              </option>
            ))}
          </select>
        </div>
        <DialogFooter>
          <Button type="button" variant="outline" onClick={onCancel}>
            Cancel
          </Button>
          <Button type="button" onClick={() => onApply(chosen)}>
            {chosen === foundYear ? "Keep year" : "Update dates"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
