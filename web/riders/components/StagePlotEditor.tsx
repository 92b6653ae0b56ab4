import { useCallback, useEffect, useRef, useState } from "react";
import { Undo2 } from "lucide-react";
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
  duplicate,
  newShape,
  newText,
  nudge,
  placeIcon,
  restack,
  type PlotDrawing,
  type PlotObject,
} from "../stagePlot/plotModel";
import {
  loadImages,
  renderPlot,
  type ImageCache,
  type PlotTheme,
} from "../stagePlot/renderPlot";
import { useEditorState } from "../stagePlot/useEditorState";
import { usePlotGestures, type Gesture } from "../stagePlot/usePlotGestures";
import { usePlotKeys } from "../stagePlot/usePlotKeys";
import { IconPalette } from "./IconPalette";
import { PlotSelectionTools, PlotTextEntry } from "./PlotTools";

const log = createLogger("StagePlot");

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

  const { onPointerDown, onPointerMove, endGesture } = usePlotGestures({
    canvas,
    gesture,
    live,
    selected,
    setSelected,
    selectedRef,
    snap,
    schedule,
    commitFrom,
  });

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

  usePlotKeys({
    selected,
    undo,
    removeSelected,
    nudgeBy: (dx, dy) =>
      commit({ objects: nudge(state.objects, selected, dx, dy) }),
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
            <PlotSelectionTools
              count={selected.size}
              onDuplicate={() => {
                const copies = duplicate(state.objects, selected);
                commit({ objects: [...state.objects, ...copies] });
                setSelected(new Set(copies.map((c) => c.id)));
              }}
              onChange={change}
              onRestack={(front) =>
                commit({ objects: restack(state.objects, selected, front) })
              }
              onDelete={removeSelected}
            />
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
          <PlotTextEntry
            value={textField}
            onValue={setTextField}
            onAdd={(text) => add(newText(text))}
          />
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
            onSave({ objects: state.objects, grayscale: state.grayscale })
          }
        >
          Save Stage Plot
        </Button>
      </div>
    </div>
  );
}
