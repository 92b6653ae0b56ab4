// The stage plot editor's keys: Ctrl/Cmd+Z undoes; with a selection, Delete or Backspace removes
// it and the arrows nudge it (10 units with Shift). Keys typed into a field are left alone.
import { useEffect } from "react";

export function usePlotKeys({
  selected,
  undo,
  removeSelected,
  nudgeBy,
}: {
  selected: Set<string>;
  undo: () => void;
  removeSelected: () => void;
  nudgeBy: (dx: number, dy: number) => void;
}) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (
        t &&
        (t.tagName === "INPUT" ||
          t.tagName === "TEXTAREA" ||
          t.isContentEditable)
      )
        return;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "z") {
        e.preventDefault();
        undo();
        return;
      }
      if (!selected.size) return;
      if (e.key === "Delete" || e.key === "Backspace") {
        e.preventDefault();
        removeSelected();
        return;
      }
      const step = e.shiftKey ? 10 : 1;
      const d = {
        ArrowLeft: [-step, 0],
        ArrowRight: [step, 0],
        ArrowUp: [0, -step],
        ArrowDown: [0, step],
      }[e.key];
      if (d) {
        e.preventDefault();
        nudgeBy(d[0]!, d[1]!);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
}
