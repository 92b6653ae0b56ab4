// Gathers what the rider PDF needs: the pack's sections, the artist's logo as PNG and the stage
// plot as an image (an uploaded image, else the drawing rendered on white).
import { createLogger } from "../../data/logger";
import { getSignedUrl, resolveStorageUrl } from "../../sync";
import { bySortOrder, readSection, type Row } from "../data";
import { readDrawing } from "../stagePlot/plotModel";
import { renderStagePlotPng } from "../stagePlot/renderPlot";
import type { RiderPdfInput } from "./riderPdf";

const log = createLogger("RiderPdfPreview");

function imageToPng(
  src: string,
): Promise<{ data: string; w: number; h: number }> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => {
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      c.getContext("2d")!.drawImage(img, 0, 0);
      resolve({
        data: c.toDataURL("image/png"),
        w: img.naturalWidth,
        h: img.naturalHeight,
      });
    };
    img.onerror = () => reject(new Error(`image failed: ${src.slice(0, 60)}`));
    img.src = src;
  });
}

async function fileAsPng(
  url: string,
): Promise<{ data: string; w: number; h: number }> {
  const resolved = await resolveStorageUrl(url);
  try {
    const blob = await (await fetch(resolved)).blob();
    const objectUrl = URL.createObjectURL(blob);
    try {
      return await imageToPng(objectUrl);
    } finally {
      URL.revokeObjectURL(objectUrl);
    }
  } catch {
    return imageToPng(resolved);
  }
}

export async function gatherRiderPdfInput(
  pack: Row,
  artist: Row | null,
  artistName: string,
): Promise<RiderPdfInput> {
  const [
    plots,
    channels,
    backline,
    hospitality,
    attachments,
    customSections,
    partyMembers,
  ] = await Promise.all(
    [
      "RiderStagePlot",
      "RiderChannel",
      "RiderBackline",
      "RiderHospitality",
      "RiderAttachment",
      "RiderCustomSection",
      "RiderPartyMember",
    ].map((e) => readSection(e, pack.id)),
  );
  let logoData: string | null = null;
  let logoDims: { w: number; h: number } | null = null;
  if (artist?.logo_url) {
    try {
      const logo = await fileAsPng(String(artist.logo_url));
      logoData = logo.data;
      logoDims = { w: logo.w, h: logo.h };
    } catch (e) {
      log.warn("Logo load failed, continuing without it", e);
    }
  }
  const plot = plots![0] ?? null;
  let stagePlotImage: string | null = null;
  if (plot?.thumbnail_url) {
    stagePlotImage = await fileAsPng(
      await getSignedUrl(String(plot.thumbnail_url)).catch(() =>
        String(plot.thumbnail_url),
      ),
    )
      .then((p) => p.data)
      .catch(() => null);
  }
  const drawing = readDrawing(plot?.canvas_json);
  if (!stagePlotImage && drawing.objects.length)
    stagePlotImage = await renderStagePlotPng(drawing);
  return {
    rider: pack,
    artist,
    artistName,
    stagePlot: plot,
    channels: channels!,
    backline: backline!,
    hospitality: hospitality![0] ?? null,
    attachments: attachments!,
    customSections: [...customSections!].sort(bySortOrder),
    partyMembers: [...partyMembers!].sort(bySortOrder),
    logoData,
    logoDims,
    options: { stagePlotImage },
  };
}
