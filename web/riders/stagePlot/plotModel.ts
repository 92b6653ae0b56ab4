// The stage-plot drawing: placed objects in a fixed 800 x 500 space, and the pure geometry of
// the editor's gestures (placing, moving, resizing, rotating, selecting). No DOM here.
//
// Invariants:
//   P1. Every gesture keeps objects inside the drawing: a move limits the selection's bounding
//       box to 0..PLOT_W x 0..PLOT_H, keeping the group's shape.
//   P2. A resize keeps the centre and the proportions, and each side within MIN_SIDE..MAX_SIDE
//       as far as the proportions allow.
//   P3. `rotation` is stored normalised to 0 <= r < 360.

export const PLOT_W = 800;
export const PLOT_H = 500;
export const GRID = 40;
export const SNAP = 20;
export const HANDLE_REACH = 20;
export const MIN_SIDE = 20;
export const MAX_SIDE = 400;
export const SELECTION_COLOUR = "#EC4899";
export const ROTATE_HANDLE_OFFSET = 28;

export interface PlotObject {
  id: string;
  type: "svg_icon" | "shape" | "text";
  iconId?: string;
  iconUrl?: string;
  icon?: string;
  label?: string;
  x: number;
  y: number;
  width: number;
  height: number;
  originalWidth?: number;
  originalHeight?: number;
  rotation?: number;
  flipped?: boolean;
  shapeType?: "rect" | "circle";
  fontSize?: number;
}

export interface PlotDrawing {
  objects: PlotObject[];
  grayscale?: boolean;
}

export interface Point {
  x: number;
  y: number;
}
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A drawing read from storage; anything unreadable becomes an empty drawing. */
export function readDrawing(value: unknown): PlotDrawing {
  let v = value;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      v = null;
    }
  }
  const o = v as Partial<PlotDrawing> | null;
  return {
    objects: Array.isArray(o?.objects) ? (o.objects as PlotObject[]) : [],
    grayscale: !!o?.grayscale,
  };
}

export function newObjectId(
  prefix: "icon" | "shape" | "text",
  now = Date.now(),
): string {
  const rand = Array.from({ length: 9 }, () =>
    Math.floor(Math.random() * 36).toString(36),
  ).join("");
  return `${prefix}_${now}_${rand}`;
}

export const normaliseAngle = (deg: number) => ((deg % 360) + 360) % 360;
const clamp = (v: number, lo: number, hi: number) =>
  Math.min(hi, Math.max(lo, v));

/** An icon object for a catalogue item, centred, at most 80 units on its longer side. */
export function placeIcon(
  item: { id: string; file: string; width: number; height: number },
  iconRoot: string,
): PlotObject {
  const scale = Math.min(80 / item.width, 80 / item.height, 1);
  const width = Math.round(item.width * scale);
  const height = Math.round(item.height * scale);
  return {
    id: newObjectId("icon"),
    type: "svg_icon",
    iconId: item.id,
    iconUrl: iconRoot + item.file,
    label: "",
    x: Math.round((PLOT_W - width) / 2),
    y: Math.round((PLOT_H - height) / 2),
    width,
    height,
    originalWidth: width,
    originalHeight: height,
    rotation: 0,
    flipped: false,
  };
}

export function newText(label: string): PlotObject {
  return {
    id: newObjectId("text"),
    type: "text",
    label,
    x: 360,
    y: 240,
    width: 80,
    height: 20,
    fontSize: 14,
    rotation: 0,
  };
}

export function newShape(shapeType: "rect" | "circle"): PlotObject {
  return {
    id: newObjectId("shape"),
    type: "shape",
    shapeType,
    label: "",
    x: PLOT_W / 2 - 40,
    y: PLOT_H / 2 - 40,
    width: 80,
    height: 80,
    rotation: 0,
  };
}

const sizeOf = (o: PlotObject) => ({ w: o.width || 60, h: o.height || 60 });
export const centreOf = (o: PlotObject): Point => {
  const { w, h } = sizeOf(o);
  return { x: o.x + w / 2, y: o.y + h / 2 };
};

/** The point p expressed in the object's unrotated frame (rotation about its centre). */
function toLocal(o: PlotObject, p: Point): Point {
  const c = centreOf(o);
  const a = (-(o.rotation ?? 0) * Math.PI) / 180;
  const dx = p.x - c.x;
  const dy = p.y - c.y;
  return {
    x: c.x + dx * Math.cos(a) - dy * Math.sin(a),
    y: c.y + dx * Math.sin(a) + dy * Math.cos(a),
  };
}

/** A point of the object's unrotated frame, rotated into the drawing. */
function toWorld(o: PlotObject, p: Point): Point {
  const c = centreOf(o);
  const a = ((o.rotation ?? 0) * Math.PI) / 180;
  const dx = p.x - c.x;
  const dy = p.y - c.y;
  return {
    x: c.x + dx * Math.cos(a) - dy * Math.sin(a),
    y: c.y + dx * Math.sin(a) + dy * Math.cos(a),
  };
}

export function rotateHandle(o: PlotObject): Point {
  return toWorld(o, {
    x: o.x + sizeOf(o).w / 2,
    y: o.y - ROTATE_HANDLE_OFFSET,
  });
}
export function resizeHandle(o: PlotObject): Point {
  const { w, h } = sizeOf(o);
  return toWorld(o, { x: o.x + w, y: o.y + h });
}

/** The topmost object containing the point, tested in each object's rotated frame. */
export function hitTest(
  objects: readonly PlotObject[],
  p: Point,
): PlotObject | null {
  for (let i = objects.length - 1; i >= 0; i--) {
    const o = objects[i]!;
    const l = toLocal(o, p);
    const { w, h } = sizeOf(o);
    if (l.x >= o.x && l.x <= o.x + w && l.y >= o.y && l.y <= o.y + h) return o;
  }
  return null;
}

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
export const nearHandle = (p: Point, h: Point) => dist(p, h) <= HANDLE_REACH;

/** The unrotated bounding box of several objects. */
export function boundsOf(objects: readonly PlotObject[]): Box {
  const xs = objects.map((o) => o.x);
  const ys = objects.map((o) => o.y);
  const xe = objects.map((o) => o.x + sizeOf(o).w);
  const ye = objects.map((o) => o.y + sizeOf(o).h);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xe) - x, height: Math.max(...ye) - y };
}

/** The offset a move applies (P1): snapped to SNAP when asked, limited to the drawing. */
export function moveOffset(
  start: Point,
  pointer: Point,
  bounds: Box,
  snap: boolean,
): Point {
  let dx = pointer.x - start.x;
  let dy = pointer.y - start.y;
  if (snap) {
    dx = Math.round(dx / SNAP) * SNAP;
    dy = Math.round(dy / SNAP) * SNAP;
  }
  dx = clamp(dx, -bounds.x, PLOT_W - (bounds.x + bounds.width));
  dy = clamp(dy, -bounds.y, PLOT_H - (bounds.y + bounds.height));
  return { x: dx, y: dy };
}

export interface ResizeStart {
  centre: Point;
  distance: number;
  width: number;
  height: number;
  fontSize: number;
}

export function resizeStart(o: PlotObject, pointer: Point): ResizeStart {
  const centre = centreOf(o);
  const { w, h } = sizeOf(o);
  return {
    centre,
    distance: Math.max(1, dist(pointer, centre)),
    width: w,
    height: h,
    fontSize: o.fontSize ?? 14,
  };
}

/** The box (and text size) a resize gives (P2). */
export function resizeTo(
  s: ResizeStart,
  pointer: Point,
): Box & { fontSize: number } {
  const lo = Math.max(MIN_SIDE / s.width, MIN_SIDE / s.height);
  const hi = Math.min(MAX_SIDE / s.width, MAX_SIDE / s.height);
  const f = clamp(dist(pointer, s.centre) / s.distance, lo, hi);
  const width = s.width * f;
  const height = s.height * f;
  return {
    x: s.centre.x - width / 2,
    y: s.centre.y - height / 2,
    width,
    height,
    fontSize: Math.max(6, s.fontSize * f),
  };
}

/** The rotation a pointer gives: straight above the centre is 0, to the right 90 (P3). */
export function rotationFor(
  centre: Point,
  pointer: Point,
  shift: boolean,
): number {
  let deg =
    (Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * 180) / Math.PI +
    90;
  if (shift) deg = Math.round(deg / 15) * 15;
  return normaliseAngle(Math.round(deg * 1000) / 1000);
}

/** Ids of the objects whose unrotated box overlaps the rectangle. */
export function marqueeHits(objects: readonly PlotObject[], r: Box): string[] {
  const x0 = Math.min(r.x, r.x + r.width);
  const y0 = Math.min(r.y, r.y + r.height);
  const x1 = Math.max(r.x, r.x + r.width);
  const y1 = Math.max(r.y, r.y + r.height);
  return objects
    .filter((o) => {
      const { w, h } = sizeOf(o);
      return o.x < x1 && o.x + w > x0 && o.y < y1 && o.y + h > y0;
    })
    .map((o) => o.id);
}

/** Copies of the selected objects, moved 20 right and down within the drawing. */
export function duplicate(
  objects: readonly PlotObject[],
  ids: ReadonlySet<string>,
): PlotObject[] {
  return objects
    .filter((o) => ids.has(o.id))
    .map((o) => {
      const { w, h } = sizeOf(o);
      return {
        ...o,
        id: newObjectId(o.type === "text" ? "text" : "icon"),
        x: clamp(o.x + 20, 0, PLOT_W - w),
        y: clamp(o.y + 20, 0, PLOT_H - h),
      };
    });
}

/** The list with the selected objects moved, in their order, to the end (front) or start. */
export function restack(
  objects: readonly PlotObject[],
  ids: ReadonlySet<string>,
  front: boolean,
): PlotObject[] {
  const chosen = objects.filter((o) => ids.has(o.id));
  const rest = objects.filter((o) => !ids.has(o.id));
  return front ? [...rest, ...chosen] : [...chosen, ...rest];
}

/** Moves the selected objects by (dx, dy), each kept inside the drawing. */
export function nudge(
  objects: readonly PlotObject[],
  ids: ReadonlySet<string>,
  dx: number,
  dy: number,
): PlotObject[] {
  return objects.map((o) => {
    if (!ids.has(o.id)) return o;
    const { w, h } = sizeOf(o);
    return {
      ...o,
      x: clamp(o.x + dx, 0, PLOT_W - w),
      y: clamp(o.y + dy, 0, PLOT_H - h),
    };
  });
}
