// Draws a stage plot onto a 2D canvas context: the editor calls it after every change (with the
// selection marks and its theme), and the rider PDF calls `renderStagePlotPng` for the plot page
// (light, on white, no marks). The same code draws both so the PDF shows what the editor showed.
import {
  GRID,
  PLOT_H,
  PLOT_W,
  ROTATE_HANDLE_OFFSET,
  SELECTION_COLOUR,
  type Box,
  type PlotDrawing,
  type PlotObject,
} from "./plotModel";

export type PlotTheme = "light" | "dark";

/** Loaded icon images by URL; `null` marks an image that failed to load. */
export type ImageCache = Map<string, CanvasImageSource | null>;

export interface RenderOptions {
  theme: PlotTheme;
  /** White background (the exported image) instead of the theme's. */
  paper?: boolean;
  selected?: ReadonlySet<string>;
  marquee?: Box | null;
  images: ImageCache;
  /** Grey versions by URL, made once each. */
  greys?: ImageCache;
  /** Draw an icon without a loaded image as a grey box (the exported image does). */
  missingAsBox?: boolean;
}

const COLOURS = {
  light: {
    bg: "#F3F4F6",
    grid: "#E5E7EB",
    foh: "#6B7280",
    ink: "#1F2933",
    label: "#374151",
    fill: "rgba(31,41,51,0.06)",
  },
  dark: {
    bg: "#1E293B",
    grid: "#334155",
    foh: "#94A3B8",
    ink: "#E5E7EB",
    label: "#E5E7EB",
    fill: "rgba(255,255,255,0.08)",
  },
} as const;

export const FOH_TEXT = "◄ FOH (Front of House)";

/** A grey copy of an image (0.299 R + 0.587 G + 0.114 B), or the image itself when unreadable. */
export function greyOf(
  img: CanvasImageSource,
  w: number,
  h: number,
): CanvasImageSource {
  try {
    const c = document.createElement("canvas");
    c.width = Math.max(1, Math.round(w));
    c.height = Math.max(1, Math.round(h));
    const g = c.getContext("2d");
    if (!g) return img;
    g.drawImage(img, 0, 0, c.width, c.height);
    const data = g.getImageData(0, 0, c.width, c.height);
    const px = data.data;
    for (let i = 0; i < px.length; i += 4) {
      const v = 0.299 * px[i]! + 0.587 * px[i + 1]! + 0.114 * px[i + 2]!;
      px[i] = px[i + 1] = px[i + 2] = v;
    }
    g.putImageData(data, 0, 0);
    return c;
  } catch {
    return img;
  }
}

function imageFor(
  o: PlotObject,
  drawing: PlotDrawing,
  opt: RenderOptions,
): CanvasImageSource | null | undefined {
  if (!o.iconUrl) return undefined;
  const img = opt.images.get(o.iconUrl);
  if (!img || !drawing.grayscale) return img;
  const greys = opt.greys ?? (opt.greys = new Map());
  let grey = greys.get(o.iconUrl);
  if (!grey) {
    grey = greyOf(img, 256, 256);
    greys.set(o.iconUrl, grey);
  }
  return grey;
}

function drawObject(
  g: CanvasRenderingContext2D,
  o: PlotObject,
  drawing: PlotDrawing,
  opt: RenderOptions,
  only: boolean,
) {
  const c = COLOURS[opt.theme];
  const w = o.width || 60;
  const h = o.height || 60;
  const sel = opt.selected?.has(o.id) ?? false;
  g.save();
  g.translate(o.x + w / 2, o.y + h / 2);
  g.rotate(((o.rotation ?? 0) * Math.PI) / 180);
  g.translate(-w / 2, -h / 2);
  if (sel) {
    g.fillStyle = "rgba(236,72,153,0.1)";
    g.fillRect(-4, -4, w + 8, h + 8);
  }
  const mirrored = (draw: () => void) => {
    g.save();
    if (o.flipped) {
      g.translate(w, 0);
      g.scale(-1, 1);
    }
    draw();
    g.restore();
  };
  g.textAlign = "center";
  g.textBaseline = "middle";
  if (o.type === "text") {
    g.fillStyle = c.ink;
    g.font = `bold ${o.fontSize ?? 14}px Arial`;
    g.fillText(o.label ?? "", w / 2, h / 2);
  } else if (o.type === "shape") {
    g.beginPath();
    if (o.shapeType === "circle")
      g.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
    else g.rect(0, 0, w, h);
    g.fillStyle = c.fill;
    g.fill();
    g.lineWidth = 2;
    g.strokeStyle = c.ink;
    g.stroke();
    if (o.label) {
      g.fillStyle = c.ink;
      g.font = "bold 12px Arial";
      g.fillText(o.label, w / 2, h / 2);
    }
  } else {
    const img = imageFor(o, drawing, opt);
    if (img) mirrored(() => g.drawImage(img, 0, 0, w, h));
    else if (o.icon) {
      g.fillStyle = opt.paper ? "#374151" : c.ink;
      g.font = `${Math.min(w, h) * 0.6}px Arial`;
      mirrored(() => g.fillText(o.icon!, w / 2, h / 2));
    } else if (opt.missingAsBox) {
      g.globalAlpha = 0.5;
      g.fillStyle = "#9CA3AF";
      g.fillRect(0, 0, w, h);
      g.globalAlpha = 1;
    }
  }
  if (sel) {
    g.setLineDash([5, 3]);
    g.lineWidth = 2;
    g.strokeStyle = SELECTION_COLOUR;
    g.strokeRect(-2, -2, w + 4, h + 4);
    g.setLineDash([]);
  }
  if (o.type !== "text" && o.type !== "shape" && o.label) {
    g.fillStyle = c.label;
    g.font = "10px Arial";
    g.textBaseline = "top";
    g.fillText(o.label, w / 2, h + 4);
  }
  if (sel && only) {
    g.strokeStyle = SELECTION_COLOUR;
    g.lineWidth = 2;
    g.beginPath();
    g.moveTo(w / 2, 0);
    g.lineTo(w / 2, -ROTATE_HANDLE_OFFSET);
    g.stroke();
    g.fillStyle = SELECTION_COLOUR;
    g.beginPath();
    g.arc(w / 2, -ROTATE_HANDLE_OFFSET, 6, 0, Math.PI * 2);
    g.fill();
    g.fillRect(w - 6, h - 6, 12, 12);
    g.strokeStyle = "#FFFFFF";
    g.strokeRect(w - 6, h - 6, 12, 12);
  }
  g.restore();
}

/** Draws the whole plot into an 800 x 500 context. */
export function renderPlot(
  g: CanvasRenderingContext2D,
  drawing: PlotDrawing,
  opt: RenderOptions,
): void {
  const c = COLOURS[opt.theme];
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.fillStyle = opt.paper ? "#FFFFFF" : c.bg;
  g.fillRect(0, 0, PLOT_W, PLOT_H);
  g.strokeStyle = c.grid;
  g.lineWidth = 1;
  g.beginPath();
  for (let x = 0; x <= PLOT_W; x += GRID) {
    g.moveTo(x + 0.5, 0);
    g.lineTo(x + 0.5, PLOT_H);
  }
  for (let y = 0; y <= PLOT_H; y += GRID) {
    g.moveTo(0, y + 0.5);
    g.lineTo(PLOT_W, y + 0.5);
  }
  g.stroke();
  g.fillStyle = c.foh;
  g.font = "14px Arial";
  g.textAlign = "center";
  g.textBaseline = "middle";
  g.fillText(FOH_TEXT, PLOT_W / 2, 490);
  const only = (opt.selected?.size ?? 0) === 1;
  for (const o of drawing.objects) drawObject(g, o, drawing, opt, only);
  if (opt.marquee) {
    const m = opt.marquee;
    g.fillStyle = "rgba(236,72,153,0.08)";
    g.fillRect(m.x, m.y, m.width, m.height);
    g.setLineDash([4, 3]);
    g.strokeStyle = SELECTION_COLOUR;
    g.lineWidth = 1;
    g.strokeRect(m.x, m.y, m.width, m.height);
    g.setLineDash([]);
  }
}

/** Loads an image with anonymous cross-origin access; resolves null when it fails. */
export function loadImage(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = url;
  });
}

/** Loads each object's image once into the cache. */
export async function loadImages(
  objects: readonly PlotObject[],
  cache: ImageCache,
  onFail?: (url: string) => void,
): Promise<void> {
  const urls = [
    ...new Set(
      objects
        .map((o) => o.iconUrl)
        .filter((u): u is string => !!u && !cache.has(u)),
    ),
  ];
  await Promise.all(
    urls.map(async (u) => {
      const img = await loadImage(u);
      if (!img) onFail?.(u);
      cache.set(u, img);
    }),
  );
}

/** The plot as a PNG data URL, 800 x 500 on white, in the light theme without marks. */
export async function renderStagePlotPng(
  drawing: PlotDrawing,
  images: ImageCache = new Map(),
): Promise<string> {
  await loadImages(drawing.objects, images);
  const canvas = document.createElement("canvas");
  canvas.width = PLOT_W;
  canvas.height = PLOT_H;
  const g = canvas.getContext("2d");
  if (!g) throw new Error("no 2D canvas");
  renderPlot(g, drawing, {
    theme: "light",
    paper: true,
    images,
    missingAsBox: true,
  });
  return canvas.toDataURL("image/png");
}
