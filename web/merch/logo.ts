/** The artist's logo for the merchandise PDFs, fetched through a short-lived signed address. */
import { getSignedUrl } from "../sync";

export interface Logo {
  dataUrl: string;
  width: number;
  height: number;
  format: "PNG" | "JPEG" | "WEBP";
}

/** The logo, or null when there is none or it cannot be read (the PDFs then print the name). */
export async function loadLogo(url: unknown): Promise<Logo | null> {
  if (typeof url !== "string" || !url) return null;
  try {
    const res = await fetch(await getSignedUrl(url, 300));
    if (!res.ok) return null;
    const blob = await res.blob();
    const bitmap = await createImageBitmap(blob);
    const dataUrl = await new Promise<string>((resolve, reject) => {
      const r = new FileReader();
      r.onload = () => resolve(String(r.result));
      r.onerror = () => reject(r.error ?? new Error("unreadable logo"));
      r.readAsDataURL(blob);
    });
    const format = blob.type.includes("png")
      ? "PNG"
      : blob.type.includes("webp")
        ? "WEBP"
        : "JPEG";
    return { dataUrl, width: bitmap.width, height: bitmap.height, format };
  } catch {
    return null;
  }
}

interface Doc {
  addImage(
    data: string,
    format: string,
    x: number,
    y: number,
    w: number,
    h: number,
  ): unknown;
}

/**
 * Draws the logo `height` high with its width in proportion, at most `maxWidth` wide (the height
 * then follows); `x` is the left edge, or the centre with `centred`. Answers the drawn height, or
 * null when it could not be drawn.
 */
export function drawLogo(
  doc: Doc,
  logo: Logo | null,
  x: number,
  y: number,
  height: number,
  maxWidth: number,
  centred = false,
): number | null {
  if (!logo || !logo.width || !logo.height) return null;
  let h = height;
  let w = (logo.width / logo.height) * h;
  if (w > maxWidth) {
    h *= maxWidth / w;
    w = maxWidth;
  }
  try {
    doc.addImage(logo.dataUrl, logo.format, centred ? x - w / 2 : x, y, w, h);
    return h;
  } catch {
    return null;
  }
}
