// The editor's drawing with undo: every committed change (a finished gesture, a toolbar action,
// a key) pushes the previous state, so every change of the session can be undone in turn.
import { useCallback, useRef, useState } from "react";
import type { PlotObject } from "./plotModel";

export interface EditorSnapshot {
  objects: PlotObject[];
  grayscale: boolean;
}

const HISTORY_LIMIT = 500;

export function useEditorState(initial: EditorSnapshot) {
  const [state, setState] = useState<EditorSnapshot>(initial);
  const past = useRef<EditorSnapshot[]>([]);
  const [depth, setDepth] = useState(0);
  /** Live objects during a gesture (drawn without re-rendering React). */
  const live = useRef<PlotObject[]>(initial.objects);
  live.current = state.objects;

  const commit = useCallback((next: Partial<EditorSnapshot>) => {
    setState((cur) => {
      past.current.push(cur);
      if (past.current.length > HISTORY_LIMIT) past.current.shift();
      setDepth(past.current.length);
      return { ...cur, ...next };
    });
  }, []);

  /** Commits a gesture whose start state was `before` (live objects were changed meanwhile). */
  const commitFrom = useCallback(
    (before: PlotObject[], after: PlotObject[]) => {
      if (before === after) return;
      setState((cur) => {
        past.current.push({ ...cur, objects: before });
        setDepth(past.current.length);
        return { ...cur, objects: after };
      });
    },
    [],
  );

  const undo = useCallback(() => {
    const prev = past.current.pop();
    setDepth(past.current.length);
    if (prev) setState(prev);
  }, []);

  return { state, live, commit, commitFrom, undo, canUndo: depth > 0 };
}
