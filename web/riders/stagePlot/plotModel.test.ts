import { describe, expect, it } from "vitest";
import {
  hitTest,
  marqueeHits,
  moveOffset,
  placeIcon,
  resizeStart,
  resizeTo,
  rotationFor,
  duplicate,
  restack,
  type PlotObject,
} from "./plotModel";

const obj = (
  id: string,
  x: number,
  y: number,
  w = 80,
  h = 80,
  rotation = 0,
): PlotObject => ({
  id,
  type: "svg_icon",
  x,
  y,
  width: w,
  height: h,
  rotation,
});

describe("placing catalogue items", () => {
  it.each([
    [{ width: 120, height: 256 }, [38, 80]],
    [{ width: 256, height: 256 }, [80, 80]],
    [{ width: 256, height: 128 }, [80, 40]],
    [{ width: 40, height: 30 }, [40, 30]],
  ])("%o gives a %o box centred in the drawing", (size, [w, h]) => {
    const o = placeIcon(
      { id: "x", file: "v2/x.png", ...size },
      "/stageplot-icons/",
    );
    expect([o.width, o.height]).toEqual([w, h]);
    expect(o.x + o.width / 2).toBeCloseTo(400, 0);
    expect(o.iconUrl).toBe("/stageplot-icons/v2/x.png");
    expect(o.id).toMatch(/^icon_\d+_[0-9a-z]{9}$/);
  });
});

describe("resizing keeps the centre, the proportions and the side limits", () => {
  it.each([
    // start box, pointer distance factor, expected size
    [80, 80, 100, [400, 400]],
    [80, 80, 0.01, [20, 20]],
    [80, 40, 100, [400, 200]],
    [80, 40, 0.01, [40, 20]],
    [80, 40, 2, [160, 80]],
  ])("%i x %i scaled by %f gives %o", (w, h, f, size) => {
    const o = obj("a", 300, 200, w, h);
    const grab = { x: o.x + w, y: o.y + h };
    const s = resizeStart(o, grab);
    const c = s.centre;
    const r = resizeTo(s, {
      x: c.x + (grab.x - c.x) * f,
      y: c.y + (grab.y - c.y) * f,
    });
    expect([Math.round(r.width), Math.round(r.height)]).toEqual(size);
    expect(r.x + r.width / 2).toBeCloseTo(c.x);
    expect(r.y + r.height / 2).toBeCloseTo(c.y);
  });
});

describe("moving", () => {
  const bounds = { x: 100, y: 100, width: 80, height: 80 };
  it.each([
    [27, false, 27],
    [27, true, 20],
    [31, true, 40],
    [5000, false, 620], // stops when the right edge touches 800
    [-5000, true, -100],
  ])("a pointer move of %i (snap %s) moves by %i", (dx, snap, want) => {
    expect(moveOffset({ x: 0, y: 0 }, { x: dx, y: 0 }, bounds, snap).x).toBe(
      want,
    );
  });
});

describe("rotating", () => {
  const c = { x: 100, y: 100 };
  it.each([
    [{ x: 100, y: 0 }, false, 0],
    [{ x: 200, y: 100 }, false, 90],
    [{ x: 100, y: 200 }, false, 180],
    [{ x: 0, y: 100 }, false, 270],
    [{ x: 150, y: 10 }, true, 30],
  ])("pointer %o (shift %s) gives %i degrees", (p, shift, deg) => {
    expect(rotationFor(c, p, shift)).toBeCloseTo(deg);
  });
});

describe("selecting", () => {
  const objects = [
    obj("low", 100, 100),
    obj("high", 140, 140),
    obj("turned", 400, 100, 200, 20, 90),
  ];
  it("hits the topmost object, in the object's own rotated frame", () => {
    expect(hitTest(objects, { x: 150, y: 150 })?.id).toBe("high");
    expect(hitTest(objects, { x: 105, y: 105 })?.id).toBe("low");
    // Rotated 90 degrees the 200 x 20 bar stands upright around x = 500.
    expect(hitTest(objects, { x: 500, y: 190 })?.id).toBe("turned");
    expect(hitTest(objects, { x: 420, y: 110 })).toBeNull();
  });
  it("a marquee picks every overlapping box, dragged in any direction", () => {
    expect(
      marqueeHits(objects, { x: 90, y: 90, width: 20, height: 20 }),
    ).toEqual(["low"]);
    expect(
      marqueeHits(objects, { x: 230, y: 230, width: -100, height: -100 }),
    ).toEqual(["low", "high"]);
  });
  it("duplicates get new ids inside the drawing, restacking keeps their order", () => {
    const copies = duplicate(
      [obj("edge", 760, 470, 40, 30)],
      new Set(["edge"]),
    );
    expect(copies[0]).toMatchObject({ x: 760, y: 470 });
    expect(copies[0]!.id).not.toBe("edge");
    const ids = (l: PlotObject[]) => l.map((o) => o.id);
    expect(ids(restack(objects, new Set(["low", "high"]), true))).toEqual([
      "turned",
      "low",
      "high",
    ]);
    expect(ids(restack(objects, new Set(["turned"]), false))).toEqual([
      "turned",
      "low",
      "high",
    ]);
  });
});
