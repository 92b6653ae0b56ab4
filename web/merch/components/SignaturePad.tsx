// A signature drawn by pointer, exported as a PNG over white at the canvas's backing size.
import {
  forwardRef,
  useEffect,
  useImperativeHandle,
  useRef,
  useState,
} from "react";
import { Button } from "../../kit";

export interface SignaturePadHandle {
  isEmpty(): boolean;
  clear(): void;
  toDataUrl(): string | null;
}

export const SignaturePad = forwardRef<
  SignaturePadHandle,
  { label: string; height?: number; disabled?: boolean }
>(function SignaturePad({ label, height = 150, disabled }, ref) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawing = useRef(false);
  const [empty, setEmpty] = useState(true);

  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const ratio = window.devicePixelRatio || 1;
    c.width = Math.max(1, c.clientWidth * ratio);
    c.height = height * ratio;
    const ctx = c.getContext("2d");
    if (!ctx) return;
    ctx.scale(ratio, ratio);
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.lineWidth = 2;
    ctx.strokeStyle = "#1F2933";
  }, [height]);

  const clear = () => {
    const c = canvas.current;
    c?.getContext("2d")?.clearRect(0, 0, c.width, c.height);
    setEmpty(true);
  };
  useImperativeHandle(ref, () => ({
    isEmpty: () => empty,
    clear,
    toDataUrl: () => {
      const c = canvas.current;
      if (!c || empty) return null;
      const out = document.createElement("canvas");
      out.width = c.width;
      out.height = c.height;
      const ctx = out.getContext("2d")!;
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, out.width, out.height);
      ctx.drawImage(c, 0, 0);
      return out.toDataURL("image/png");
    },
  }));

  const point = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top] as const;
  };
  const end = () => {
    drawing.current = false;
  };
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center justify-between text-sm">
        <span>{label}</span>
        <Button
          variant="ghost"
          size="sm"
          onClick={clear}
          aria-label={`Clear ${label}`}
        >
          Clear
        </Button>
      </div>
      <div className="relative rounded border bg-white" style={{ height }}>
        {empty && (
          <span className="pointer-events-none absolute inset-0 flex items-center justify-center text-sm text-gray-400">
            Sign here
          </span>
        )}
        <canvas
          ref={canvas}
          aria-label={label}
          className="h-full w-full touch-none"
          onPointerDown={(e) => {
            if (disabled) return;
            e.currentTarget.setPointerCapture(e.pointerId);
            drawing.current = true;
            const ctx = e.currentTarget.getContext("2d")!;
            const [x, y] = point(e);
            ctx.beginPath();
            ctx.moveTo(x, y);
          }}
          onPointerMove={(e) => {
            if (!drawing.current) return;
            const ctx = e.currentTarget.getContext("2d")!;
            const [x, y] = point(e);
            ctx.lineTo(x, y);
            ctx.stroke();
            setEmpty(false);
          }}
          onPointerUp={end}
          onPointerLeave={end}
          onPointerCancel={end}
        />
      </div>
    </div>
  );
});
