import { useCallback, useEffect, useRef, useState } from "react";
import { Copy, FlipHorizontal, RotateCw, Trash2, Undo2 } from "lucide-react";
import {
  Button,
  Input,
  Label,
  Sheet,
  SheetContent,
  SheetHeader,
  SheetTitle,
  cn,
  reportSave,
  saveBlobToFile,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { ICON_ROOT, type CatalogueItem } from "../stagePlot/catalogue";
import {
  PLOT_H,
  PLOT_W,
  boundsOf,
  duplicate,
  hitTest,
  marqueeHits,
  moveOffset,
  nearHandle,
  newShape,
  newText,
  normaliseAngle,
  nudge,
  placeIcon,
  resizeHandle,
  resizeStart,
  resizeTo,
  restack,
  rotateHandle,
  rotationFor,
  centreOf,
  type Box,
  type PlotDrawing,
  type PlotObject,
  type Point,
  type ResizeStart,
} from "../stagePlot/plotModel";
import {
  loadImages,
  renderPlot,
  type ImageCache,
  type PlotTheme,
} from "../stagePlot/renderPlot";
import { useEditorState } from "../stagePlot/useEditorState";
import { IconPalette } from "./IconPalette";

const log = createLogger("StagePlot");

type Gesture =
  | { kind: "move"; start: Point; before: PlotObject[]; bounds: Box }
  | { kind: "resize"; id: string; s: ResizeStart; before: PlotObject[] }
  | { kind: "rotate"; id: string; centre: Point; before: PlotObject[] }
  | { kind: "marquee"; start: Point; rect: Box; shift: boolean };

export interface StagePlotEditorProps {
  initial: PlotDrawing;
  onSave: (drawing: {
    objects: PlotObject[];
    grayscale: boolean;
  }) => Promise<void> | void;
  theme?: PlotTheme;
  saving?: boolean;
}

export function StagePlotEditor({
  initial,
  onSave,
  theme = "dark",
  saving,
}: StagePlotEditorProps) {
  const { state, live, commit, commitFrom, undo, canUndo } = useEditorState({
    objects: initial.objects,
    grayscale: !!initial.grayscale,
  });
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [snap, setSnap] = useState(false);
  const [textField, setTextField] = useState<string | null>(null);
  const [sheet, setSheet] = useState(false);
  const canvas = useRef<HTMLCanvasElement>(null);
  const images = useRef<ImageCache>(new Map());
  const greys = useRef<ImageCache>(new Map());
  const gesture = useRef<Gesture | null>(null);
  const frame = useRef(0);
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  const draw = useCallback(() => {
    const g = canvas.current?.getContext("2d");
    if (!g) return;
    const m = gesture.current?.kind === "marquee" ? gesture.current.rect : null;
    renderPlot(
      g,
      { objects: live.current, grayscale: state.grayscale },
      {
        theme,
        selected: selectedRef.current,
        marquee: m,
        images: images.current,
        greys: greys.current,
      },
    );
  }, [live, state.grayscale, theme]);

  const schedule = useCallback(() => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      draw();
    });
  }, [draw]);

  useEffect(() => {
    draw();
    void loadImages(state.objects, images.current, (u) =>
      log.error("Failed to load image:", u),
    ).then(draw);
  }, [state, selected, draw]);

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

  const sel = useCallback((o: PlotObject) => selected.has(o.id), [selected]);
  const change = (fn: (o: PlotObject) => PlotObject) =>
    commit({ objects: state.objects.map((o) => (sel(o) ? fn(o) : o)) });
  const add = (o: PlotObject) => {
    commit({ objects: [...state.objects, o] });
    setSelected(new Set([o.id]));
  };
  const removeSelected = () => {
    commit({ objects: state.objects.filter((o) => !sel(o)) });
    setSelected(new Set());
  };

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
        commit({ objects: nudge(state.objects, selected, d[0]!, d[1]!) });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const exportPng = () => {
    const g = canvas.current?.getContext("2d");
    if (!g || !canvas.current) return;
    renderPlot(g, state, {
      theme,
      images: images.current,
      greys: greys.current,
    });
    canvas.current.toBlob((b) => {
      if (b) void reportSave(saveBlobToFile(b, "stage-plot.png"));
      draw();
    });
  };

  const one = selected.size === 1 ? state.objects.find(sel) : undefined;
  // The palette keeps one callback (it does not re-render per change); it adds to the latest state.
  const addLatest = useRef(add);
  addLatest.current = add;
  const pick = useCallback(
    (i: CatalogueItem) => addLatest.current(placeIcon(i, ICON_ROOT)),
    [],
  );

  return (
    <div className="flex flex-col gap-3 lg:flex-row">
      <div className="hidden lg:block lg:w-56">
        <IconPalette onPick={pick} />
      </div>
      <Sheet open={sheet} onOpenChange={setSheet}>
        <SheetContent side="bottom" className="max-h-[70vh] overflow-y-auto">
          <SheetHeader>
            <SheetTitle>Icon palette</SheetTitle>
          </SheetHeader>
          <IconPalette
            onPick={(i) => {
              pick(i);
              setSheet(false);
            }}
          />
        </SheetContent>
      </Sheet>
      <div className="flex-1">
        <div className="mb-2 flex flex-wrap items-center gap-2">
          <Button
            size="sm"
            variant="outline"
            className="lg:hidden"
            onClick={() => setSheet(true)}
          >
            Add icon from palette
          </Button>
          <span className="text-sm">Add</span>
          <Button size="sm" variant="outline" onClick={() => setTextField("")}>
            Text
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() => add(newShape("rect"))}
          >
            Square
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() => add(newShape("circle"))}
          >
            Circle
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={undo}
            disabled={!canUndo}
            title="Undo"
          >
            <Undo2 /> Undo
          </Button>
          {selected.size > 0 && (
            <>
              <Button
                size="sm"
                variant="outline"
                onClick={() => {
                  const copies = duplicate(state.objects, selected);
                  commit({ objects: [...state.objects, ...copies] });
                  setSelected(new Set(copies.map((c) => c.id)));
                }}
              >
                <Copy /> Duplicate
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() =>
                  change((o) => ({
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
                onClick={() => change((o) => ({ ...o, flipped: !o.flipped }))}
              >
                <FlipHorizontal /> Flip horizontally
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() =>
                  commit({ objects: restack(state.objects, selected, true) })
                }
              >
                Bring to front
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() =>
                  commit({ objects: restack(state.objects, selected, false) })
                }
              >
                Send to back
              </Button>
              <Button
                size="sm"
                variant="destructive"
                title={
                  selected.size > 1 ? `Delete ${selected.size} items` : "Delete"
                }
                onClick={removeSelected}
              >
                <Trash2 /> Delete
              </Button>
            </>
          )}
          <Button
            size="sm"
            variant={snap ? "default" : "outline"}
            title="Snap to grid"
            aria-pressed={snap}
            onClick={() => setSnap(!snap)}
          >
            Snap
          </Button>
          <Button
            size="sm"
            variant={state.grayscale ? "default" : "outline"}
            title="Grayscale (for black & white printing)"
            aria-pressed={state.grayscale}
            onClick={() => commit({ grayscale: !state.grayscale })}
          >
            Mono
          </Button>
          <Button size="sm" variant="outline" onClick={exportPng}>
            Export PNG
          </Button>
        </div>
        {textField !== null && (
          <div className="mb-2 flex gap-2">
            <Input
              autoFocus
              placeholder="Enter text label..."
              value={textField}
              onChange={(e) => setTextField(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  if (textField.trim()) add(newText(textField.trim()));
                  setTextField(null);
                } else if (e.key === "Escape") setTextField(null);
              }}
            />
            <Button
              size="sm"
              onClick={() => {
                if (textField.trim()) add(newText(textField.trim()));
                setTextField(null);
              }}
            >
              Add
            </Button>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => setTextField(null)}
            >
              Cancel
            </Button>
          </div>
        )}
        {one && (
          <div className="mb-2 flex items-center gap-2">
            <Label htmlFor="plot-label">
              {one.type === "text" ? "Text:" : "Label:"}
            </Label>
            <Input
              id="plot-label"
              placeholder={
                one.type === "text" ? "Text…" : "e.g. Lead Vox, Gtr 1, DI 2"
              }
              value={one.label ?? ""}
              onChange={(e) => change((o) => ({ ...o, label: e.target.value }))}
            />
          </div>
        )}
        {selected.size > 1 && (
          <p className="mb-2 text-sm">{`${selected.size} items selected — drag to move them together, or use the toolbar.`}</p>
        )}
        <canvas
          ref={canvas}
          width={PLOT_W}
          height={PLOT_H}
          data-testid="stage-plot-canvas"
          data-selected={selected.size}
          className={cn("w-full touch-none rounded border border-slate-700")}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endGesture}
          onPointerLeave={endGesture}
          onPointerCancel={endGesture}
        />
        <p className="mt-1 text-xs text-slate-400">
          Tap/click to select, drag to move. Shift-click or drag a box on empty
          space to select multiple. Corner handle resizes, top handle rotates
          (Shift snaps). Arrow keys nudge; Delete removes.
        </p>
        <Button
          className="mt-2"
          disabled={saving}
          onClick={() =>
            void onSave({ objects: state.objects, grayscale: state.grayscale })
          }
        >
          Save Stage Plot
        </Button>
      </div>
    </div>
  );
}
