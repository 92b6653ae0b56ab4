// Parts of the stage plot editor's toolbar: what can be done to the selection, and the field a
// new text label is typed into.
import { Copy, FlipHorizontal, RotateCw, Trash2 } from "lucide-react";
import { Button, Input } from "../../kit";
import { normaliseAngle, type PlotObject } from "../stagePlot/plotModel";

export function PlotSelectionTools({
  count,
  onDuplicate,
  onChange,
  onRestack,
  onDelete,
}: {
  /** How many objects are selected. */
  count: number;
  onDuplicate: () => void;
  /** Changes every selected object. */
  onChange: (fn: (o: PlotObject) => PlotObject) => void;
  onRestack: (front: boolean) => void;
  onDelete: () => void;
}) {
  return (
    <>
      <Button size="sm" variant="outline" onClick={onDuplicate}>
        <Copy /> Duplicate
      </Button>
      <Button
        size="sm"
        variant="outline"
        onClick={() =>
          onChange((o) => ({
            ...o,
            rotation: normaliseAngle((o.rotation ?? 0) + 45),
          }))
        }
      >
        <RotateCw /> Rotate 45°
      </Button>
      <Button
        size="sm"
        variant="outline"
        onClick={() => onChange((o) => ({ ...o, flipped: !o.flipped }))}
      >
        <FlipHorizontal /> Flip horizontally
      </Button>
      <Button size="sm" variant="outline" onClick={() => onRestack(true)}>
        Bring to front
      </Button>
      <Button size="sm" variant="outline" onClick={() => onRestack(false)}>
        Send to back
      </Button>
      <Button
        size="sm"
        variant="destructive"
        title={count > 1 ? `Delete ${count} items` : "Delete"}
        onClick={onDelete}
      >
        <Trash2 /> Delete
      </Button>
    </>
  );
}

/** The new text label being typed; Enter or Add adds it (when not blank), Escape drops it. */
export function PlotTextEntry({
  value,
  onValue,
  onAdd,
}: {
  value: string;
  /** Null closes the field. */
  onValue: (v: string | null) => void;
  onAdd: (text: string) => void;
}) {
  const add = () => {
    if (value.trim()) onAdd(value.trim());
    onValue(null);
  };
  return (
    <div className="mb-2 flex gap-2">
      <Input
        autoFocus
        placeholder="Enter text label..."
        value={value}
        onChange={(e) => onValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") add();
          else if (e.key === "Escape") onValue(null);
        }}
      />
      <Button size="sm" onClick={add}>
        Add
      </Button>
      <Button size="sm" variant="ghost" onClick={() => onValue(null)}>
        Cancel
      </Button>
    </div>
  );
}
