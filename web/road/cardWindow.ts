// Which rows of a long grid of cards to draw: those in the scrolled view plus a margin, so that a
// category of a thousand receipts costs what a screenful does. Rows not drawn are stood in for by
// space of the measured row pitch, so the scroll bar and scrolling behave as with every row drawn.
import { useCallback, useLayoutEffect, useRef, useState } from "react";

/** Drawn rows [first, last) and the space standing in for the rows above and below them. */
export interface RowWindow {
  first: number;
  last: number;
  above: number;
  below: number;
}

/**
 * The rows of `rows` (each `pitch` px apart, the last without its gap `gap`) that meet the view
 * from `top` to `bottom` px, both measured from the grid's own top, widened by `margin` px each way.
 */
export function rowWindow(
  rows: number,
  pitch: number,
  gap: number,
  top: number,
  bottom: number,
  margin: number,
): RowWindow {
  const first = Math.min(rows, Math.max(0, Math.floor((top - margin) / pitch)));
  const last = Math.max(
    first,
    Math.min(rows, Math.ceil((bottom + margin) / pitch)),
  );
  if (last > first)
    return { first, last, above: first * pitch, below: (rows - last) * pitch };
  // Nothing drawn (the view is off the grid): the space still holds every row.
  const all = Math.max(0, rows * pitch - gap);
  const above = Math.min(first * pitch, all);
  return { first, last, above, below: all - above };
}

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === "auto" || overflowY === "scroll") return p;
  }
  return null;
}

// Before the first measure: a card's usual height with its gap, and a large screen's columns.
const FIRST_PITCH = 260;
const FIRST_COLUMNS = 3;

/**
 * Windowing of `count` cards laid out by a CSS grid: the ref goes on the grid, whose padding
 * `style` stands in for the rows not drawn; cards `from` (included) to `to` are the ones to draw.
 */
export function useCardWindow(count: number) {
  const grid = useRef<HTMLDivElement | null>(null);
  const pitch = useRef(FIRST_PITCH);
  // The columns the pitch was first measured at: until then it may move either way.
  const pitchColumns = useRef(0);
  const [layout, setLayout] = useState({
    columns: FIRST_COLUMNS,
    gap: 0,
    window: rowWindow(
      Math.ceil(count / FIRST_COLUMNS),
      FIRST_PITCH,
      0,
      0,
      window.innerHeight,
      window.innerHeight / 2,
    ),
  });

  // What the grid shows now: a change asked for but not yet drawn must not be measured.
  const shown = useRef(layout);
  useLayoutEffect(() => {
    shown.current = layout;
  });

  const update = useCallback(() => {
    const el = grid.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const columns = Math.max(
      1,
      style.gridTemplateColumns.split(" ").filter(Boolean).length,
    );
    const gap = parseFloat(style.rowGap) || 0;
    // The pitch of the rows drawn, for the rows that are not.
    const drawn = shown.current;
    const drawnRows = drawn.window.last - drawn.window.first;
    if (drawnRows > 0 && drawn.columns === columns) {
      const height =
        el.clientHeight -
        parseFloat(style.paddingTop) -
        parseFloat(style.paddingBottom);
      const measured = (height + gap) / drawnRows;
      // Rows differ by a line of text: a small change is not worth moving the window for. Once
      // measured at these columns the pitch only grows: rows of different heights would otherwise
      // move the window, which changes the rows measured, which moves the window back, without end.
      const first = pitchColumns.current !== columns;
      const change = measured - pitch.current;
      if (height > 0) {
        if (first ? Math.abs(change) > 2 : change > 2) pitch.current = measured;
        pitchColumns.current = columns;
      }
    }
    const box = el.getBoundingClientRect();
    const view = scrollParent(el)?.getBoundingClientRect() ?? {
      top: 0,
      bottom: window.innerHeight,
    };
    const next = rowWindow(
      Math.ceil(count / columns),
      pitch.current,
      gap,
      view.top - box.top,
      view.bottom - box.top,
      (view.bottom - view.top) / 2,
    );
    setLayout((old) =>
      old.columns === columns &&
      old.gap === gap &&
      old.window.first === next.first &&
      old.window.last === next.last &&
      Math.abs(old.window.above - next.above) < 1 &&
      Math.abs(old.window.below - next.below) < 1
        ? old
        : { columns, gap, window: next },
    );
  }, [count]);

  // Measured before the first drawing shows, to learn the columns and the pitch; a drawing that
  // changes the grid's size is measured again by the size observer below.
  useLayoutEffect(update, [update]);

  useLayoutEffect(() => {
    const el = grid.current;
    if (!el) return;
    const scroller = scrollParent(el) ?? window;
    scroller.addEventListener("scroll", update, { passive: true });
    window.addEventListener("resize", update);
    // The grid narrows or widens with the window and with whatever sits beside it.
    const resized = new ResizeObserver(update);
    resized.observe(el);
    return () => {
      scroller.removeEventListener("scroll", update);
      window.removeEventListener("resize", update);
      resized.disconnect();
    };
  }, [update]);

  const { columns, window: rows } = layout;
  return {
    ref: grid,
    from: Math.min(count, rows.first * columns),
    to: Math.min(count, rows.last * columns),
    // The browser's own keeping of the view in place when space above it changes would move
    // the view each time the window does, and so the window again, without end.
    style: {
      paddingTop: rows.above,
      paddingBottom: rows.below,
      overflowAnchor: "none" as const,
    },
  };
}
