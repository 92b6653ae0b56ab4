// The stage plot canvas's pointer gestures: the rotate or resize handle of a single selection, a
// move of the selection, a shift-click toggle, or a marquee on empty space. A gesture changes the
// live objects (drawn on the next frame) and commits once, as one undo step, when it ends.
import type { MutableRefObject, RefObject } from "react";
import {
  PLOT_H,
  PLOT_W,
  boundsOf,
  centreOf,
  hitTest,
  marqueeHits,
  moveOffset,
  nearHandle,
  resizeHandle,
  resizeStart,
  resizeTo,
  rotateHandle,
  rotationFor,
  type Box,
  type PlotObject,
  type Point,
  type ResizeStart,
} from "./plotModel";

export type Gesture =
  | { kind: "move"; start: Point; before: PlotObject[]; bounds: Box }
  | { kind: "resize"; id: string; s: ResizeStart; before: PlotObject[] }
  | { kind: "rotate"; id: string; centre: Point; before: PlotObject[] }
  | { kind: "marquee"; start: Point; rect: Box; shift: boolean };

export function usePlotGestures({
  canvas,
  gesture,
  live,
  selected,
  setSelected,
  selectedRef,
  snap,
  schedule,
  commitFrom,
}: {
  canvas: RefObject<HTMLCanvasElement | null>;
  gesture: MutableRefObject<Gesture | null>;
  live: MutableRefObject<PlotObject[]>;
  selected: Set<string>;
  setSelected: (s: Set<string>) => void;
  /** The selection as of the latest press, before React renders it. */
  selectedRef: MutableRefObject<Set<string>>;
  snap: boolean;
  schedule: () => void;
  commitFrom: (before: PlotObject[], after: PlotObject[]) => void;
}) {
  const toPlot = (e: { clientX: number; clientY: number }): Point => {
    const r = canvas.current!.getBoundingClientRect();
    return {
      x: ((e.clientX - r.left) * PLOT_W) / r.width,
      y: ((e.clientY - r.top) * PLOT_H) / r.height,
    };
  };

  const onPointerDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (e.pointerType === "touch" && !e.isPrimary) return;
    try {
      canvas.current?.setPointerCapture(e.pointerId);
    } catch {
      // A pointer the engine no longer tracks cannot be captured; the gesture still works.
    }
    const p = toPlot(e);
    const shift = e.pointerType === "mouse" && e.shiftKey;
    const objs = live.current;
    if (selected.size === 1) {
      const o = objs.find((x) => selected.has(x.id));
      if (o && nearHandle(p, rotateHandle(o))) {
        gesture.current = {
          kind: "rotate",
          id: o.id,
          centre: centreOf(o),
          before: objs,
        };
        return;
      }
      if (o && nearHandle(p, resizeHandle(o))) {
        gesture.current = {
          kind: "resize",
          id: o.id,
          s: resizeStart(o, p),
          before: objs,
        };
        return;
      }
    }
    const hit = hitTest(objs, p);
    if (hit && shift) {
      const n = new Set(selected);
      if (n.has(hit.id)) n.delete(hit.id);
      else n.add(hit.id);
      setSelected(n);
      return;
    }
    if (hit) {
      const sel = selected.has(hit.id) ? selected : new Set([hit.id]);
      if (sel !== selected) setSelected(sel);
      selectedRef.current = sel;
      gesture.current = {
        kind: "move",
        start: p,
        before: objs,
        bounds: boundsOf(objs.filter((o) => sel.has(o.id))),
      };
      return;
    }
    gesture.current = {
      kind: "marquee",
      start: p,
      rect: { x: p.x, y: p.y, width: 0, height: 0 },
      shift,
    };
  };

  const onPointerMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const gst = gesture.current;
    if (!gst) return;
    const p = toPlot(e);
    if (gst.kind === "move") {
      const d = moveOffset(gst.start, p, gst.bounds, snap);
      const sel = selectedRef.current;
      live.current = gst.before.map((o) =>
        sel.has(o.id) ? { ...o, x: o.x + d.x, y: o.y + d.y } : o,
      );
    } else if (gst.kind === "resize") {
      const b = resizeTo(gst.s, p);
      live.current = gst.before.map((o) =>
        o.id === gst.id
          ? {
              ...o,
              x: b.x,
              y: b.y,
              width: b.width,
              height: b.height,
              ...(o.type === "text" ? { fontSize: b.fontSize } : {}),
            }
          : o,
      );
    } else if (gst.kind === "rotate") {
      const r = rotationFor(gst.centre, p, e.shiftKey);
      live.current = gst.before.map((o) =>
        o.id === gst.id ? { ...o, rotation: r } : o,
      );
    } else {
      gst.rect = {
        x: gst.start.x,
        y: gst.start.y,
        width: p.x - gst.start.x,
        height: p.y - gst.start.y,
      };
    }
    schedule();
  };

  const endGesture = () => {
    const gst = gesture.current;
    gesture.current = null;
    if (!gst) return;
    if (gst.kind === "marquee") {
      const r = gst.rect;
      if (Math.abs(r.width) < 4 && Math.abs(r.height) < 4) {
        if (!gst.shift) setSelected(new Set());
        else schedule();
        return;
      }
      const ids = marqueeHits(live.current, r);
      setSelected(new Set([...(gst.shift ? selected : []), ...ids]));
      schedule();
      return;
    }
    commitFrom(gst.before, live.current);
  };

  return { onPointerDown, onPointerMove, endGesture };
}
