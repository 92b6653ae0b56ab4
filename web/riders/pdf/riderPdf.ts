// The rider PDF: a cover page (artist, year, contacts, overview, touring party), then the
// sections in the chosen order, every page numbered. Rich text (hospitality, custom sections)
// is sanitised, rasterised once at 1,200 px and cut into page slices at blank pixel rows.
import { jsPDF } from "jspdf";
import autoTable from "jspdf-autotable";
import { createLogger } from "../../data/logger";
import { ATTACHMENT_CATEGORIES, backlineGroups } from "../sections";
import type { Row } from "../data";
import { PLOT_H, PLOT_W } from "../stagePlot/plotModel";
import { rasteriseHtml, type Raster } from "./rasterise";

const log = createLogger("riderPdfBuilder");

const FIXED = [
  "hospitality",
  "stagePlot",
  "channels",
  "backline",
  "attachments",
] as const;
const LABELS: Record<string, string> = {
  hospitality: "Hospitality",
  stagePlot: "Stage Plot",
  channels: "Channel List",
  backline: "Backline",
  attachments: "Attachments",
};

export function getRiderSectionOrder(
  customSections: readonly Row[] = [],
): string[] {
  const custom = [...customSections]
    .sort((a, b) => (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0))
    .map((s) => `custom:${s.id}`);
  return [...FIXED, ...custom];
}

export function getRiderSectionLabel(
  key: string,
  customById: ReadonlyMap<string, Row> | Record<string, Row> = {},
): string {
  if (LABELS[key]) return LABELS[key]!;
  if (key.startsWith("custom:")) {
    const id = key.slice(7);
    const s =
      customById instanceof Map
        ? customById.get(id)
        : (customById as Record<string, Row>)[id];
    if (s) return (s.title as string) || "Custom section";
  }
  return key;
}

/** Notes as plain PDF text: typographic characters made plain, spaced-out words joined. */
export function cleanText(input: unknown): string {
  const s = String(input ?? "")
    .replace(/[•‣◦⁃●○]/g, "-")
    .replace(/[‘’‚‛]/g, "'")
    .replace(/[“”„‟]/g, '"')
    .replace(/[–—―]/g, "-")
    .replace(/…/g, "...")
    .replace(/\u200B|\u200C|\u200D|\uFEFF/g, "");
  return s
    .split("\n")
    .map((line) => {
      const words = line.split(/\s+/).filter(Boolean);
      if (words.length < 4) return line;
      const singles = words.filter((w) => w.length === 1).length;
      if (singles / words.length < 0.7) return line;
      const out: string[] = [];
      let run = "";
      for (const w of words) {
        if (w.length === 1 && /[\p{L}\p{N}]/u.test(w)) run += w;
        else {
          if (run) out.push(run);
          run = "";
          out.push(w);
        }
      }
      if (run) out.push(run);
      return out.join(" ");
    })
    .join("\n");
}

export interface RiderPdfInput {
  rider: Row | null | undefined;
  artist?: Row | null;
  artistName?: string;
  stagePlot?: Row | null;
  channels?: Row[];
  backline?: Row[];
  hospitality?: Row | null;
  attachments?: Row[];
  customSections?: Row[];
  partyMembers?: Row[];
  logoData?: string | null;
  logoDims?: { w: number; h: number } | null;
  options?: {
    fontScale?: number;
    sectionOrder?: string[];
    stagePlotImage?: string | null;
  };
}

const PAGE_END = 275;
const hasTag = (s: unknown) => typeof s === "string" && /<[a-z][^>]*>/i.test(s);
const visibleText = (s: unknown) =>
  String(s ?? "")
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .trim();

/** The first row from `from` upwards (at most `span` rows) whose every pixel is near white. */
function blankRowAbove(r: Raster, from: number, span: number): number | null {
  for (let y = from; y > from - span && y > 0; y--) {
    let blank = true;
    const off = y * r.width * 4;
    for (let x = 0; x < r.width * 4; x += 4) {
      if (
        r.data[off + x]! < 245 ||
        r.data[off + x + 1]! < 245 ||
        r.data[off + x + 2]! < 245
      ) {
        blank = false;
        break;
      }
    }
    if (blank) return y;
  }
  return null;
}

export async function buildRiderPdf(input: RiderPdfInput): Promise<jsPDF> {
  const pack = input.rider;
  if (!pack) throw new Error("buildRiderPdf: rider required");
  const opts = input.options ?? {};
  const k =
    typeof opts.fontScale === "number" && opts.fontScale > 0
      ? opts.fontScale
      : 1;
  const order = opts.sectionOrder?.length
    ? opts.sectionOrder
    : getRiderSectionOrder(input.customSections);
  const name = (input.artist?.name as string) || input.artistName || "Artist";
  const doc = new jsPDF({ unit: "mm", format: "a4", orientation: "portrait" });
  const size = (pt: number) => doc.setFontSize(pt * k);
  const font = (style: "normal" | "bold" | "italic") =>
    doc.setFont("helvetica", style);
  const centre = (text: string, y: number) =>
    doc.text(text, doc.internal.pageSize.getWidth() / 2, y, {
      align: "center",
    });
  /**
   * Centred text with letter spacing. The built-in fonts measure text without the spacing, so
   * the drawn width (spacing between letters, none after the last) is worked out here.
   */
  const spacedCentre = (text: string, y: number, charSpace: number) => {
    const width =
      doc.getTextWidth(text) + charSpace * Math.max(0, [...text].length - 1);
    doc.text(text, (doc.internal.pageSize.getWidth() - width) / 2, y, {
      charSpace,
    });
  };
  const portrait = () => doc.addPage("a4", "portrait");
  let y = 20;

  const plainBlock = (text: string) => {
    font("normal");
    size(10);
    doc.setTextColor(0);
    for (const line of doc.splitTextToSize(cleanText(text), 170) as string[]) {
      if (y + 5 > PAGE_END) {
        portrait();
        y = 20;
      }
      doc.text(line, 20, y);
      y += 5;
    }
  };

  const richBlock = async (html: unknown) => {
    const text = String(html ?? "");
    if (!hasTag(text) || !visibleText(text)) return plainBlock(text);
    let r: Raster;
    try {
      r = await rasteriseHtml(text);
    } catch (e) {
      log.warn(
        "[riderPdfBuilder] rasteriseHtml failed, falling back to plain text:",
        e,
      );
      return plainBlock(visibleText(text));
    }
    const scale = 170 / r.width;
    let row = 0;
    while (row < r.height) {
      if (PAGE_END - y < 4) {
        portrait();
        y = 20;
      }
      const fit = Math.max(1, Math.floor((PAGE_END - y) / scale));
      let take = Math.min(fit, r.height - row);
      if (take < r.height - row) {
        const span = Math.min(120, Math.floor(0.15 * fit));
        const cut = blankRowAbove(r, row + fit - 1, span);
        if (cut !== null && cut - row > fit / 2) take = cut - row;
      }
      doc.addImage(
        r.slice(row, take),
        "PNG",
        20,
        y,
        170,
        take * scale,
        undefined,
        "FAST",
      );
      y += take * scale;
      row += take;
      if (row < r.height) {
        portrait();
        y = 20;
      }
    }
  };

  // ─── Page 1 ───
  const logo = input.logoData;
  if (logo) {
    let w = 70;
    let h = 28;
    if (input.logoDims?.w && input.logoDims.h) {
      const f = Math.min(70 / input.logoDims.w, 28 / input.logoDims.h);
      w = input.logoDims.w * f;
      h = input.logoDims.h * f;
    }
    doc.addImage(logo, "PNG", (210 - w) / 2, 14, w, h);
  } else {
    font("bold");
    size(30);
    spacedCentre(name.toUpperCase(), 30, 1);
  }
  font("bold");
  size(18);
  centre(`PRODUCTION RIDER ${new Date().getFullYear()}`, logo ? 52 : 44);
  y = logo ? 62 : 54;
  size(14);
  centre("CONTACTS", y);
  y += 10;
  font("normal");
  size(10);
  for (const [label, field] of [
    ["TOUR MANAGER", "tm_contact"],
    ["MONITOR ENGINEER", "monitor_contact"],
    ["FOH ENGINEER", "foh_contact"],
  ] as const) {
    if (pack[field]) {
      centre(`${label} / ${String(pack[field])}`, y);
      y += 6;
    }
  }
  if (String(pack.notes ?? "").trim()) {
    y += 8;
    font("bold");
    size(16);
    centre("OVERVIEW", y);
    y += 10;
    font("normal");
    size(10);
    for (const line of doc.splitTextToSize(
      cleanText(pack.notes),
      170,
    ) as string[]) {
      doc.text(line, 20, y);
      y += 5;
    }
  }
  const members = input.partyMembers ?? [];
  const columns = Array.isArray(pack.party_custom_columns)
    ? (pack.party_custom_columns as string[])
    : [];
  if (members.length || columns.length) {
    const height = members.length ? 8 * k + members.length * 6 * k : 0;
    if (16 + height > 297 - 20 - y) {
      portrait();
      y = 20;
    } else y += 4;
    font("bold");
    size(14);
    centre("TOURING PARTY", y);
    y += 8;
    if (members.length) {
      autoTable(doc, {
        startY: y,
        head: [["Name", "Role", ...columns]],
        body: members.map((m) => [
          String(m.name ?? ""),
          String(m.role ?? ""),
          ...columns.map((c) =>
            String(
              (m.custom_fields as Record<string, unknown> | null)?.[c] ?? "",
            ),
          ),
        ]),
        theme: "striped",
        headStyles: {
          fillColor: [30, 30, 30],
          textColor: 255,
          fontStyle: "bold",
          fontSize: 9 * k,
        },
        bodyStyles: { fontSize: 9 * k },
        styles: { cellPadding: 2, overflow: "linebreak" },
        columnStyles: { 0: { minCellWidth: 28 }, 1: { minCellWidth: 24 } },
        margin: { left: 20, right: 20 },
        pageBreak: "avoid",
      });
      y =
        ((doc as unknown as { lastAutoTable?: { finalY: number } })
          .lastAutoTable?.finalY ?? y) + 6;
    }
  }

  // ─── Sections ───
  const customById = new Map(
    (input.customSections ?? []).map((s) => [s.id, s]),
  );
  const heading = (text: string, at = 20) => {
    font("bold");
    size(16);
    doc.setTextColor(0);
    centre(text, at);
  };
  for (const key of order) {
    if (key === "hospitality" && input.hospitality) {
      const h = input.hospitality;
      portrait();
      heading("HOSPITALITY");
      y = 32;
      await richBlock(h.text_requirements);
      y += 10;
      for (const [label, field, after] of [
        ["ACCOMMODATION", "accommodation", 8],
        ["DIETARY NOTES", "dietary_notes", 8],
        ["CATERING", "buyout_policy", 0],
      ] as const) {
        if (!visibleText(h[field])) continue;
        font("bold");
        size(10);
        doc.text(label, 20, y);
        y += 6;
        await richBlock(h[field]);
        y += after;
      }
    } else if (key === "stagePlot") {
      doc.addPage("a4", "landscape");
      heading("STAGE PLOT", 22);
      y = 30;
      const plot = input.stagePlot;
      if (opts.stagePlotImage) {
        let w = 257;
        let h = (w * PLOT_H) / PLOT_W;
        const room = 210 - y - 22;
        if (h > room) {
          h = room;
          w = (h * PLOT_W) / PLOT_H;
        }
        doc.addImage(opts.stagePlotImage, "PNG", (297 - w) / 2, y, w, h);
        y += h + 8;
      } else if (plot) {
        font("normal");
        size(10);
        centre("(Stage plot available in digital version)", y);
        y += 10;
      }
      if (plot && (plot.stage_width || plot.stage_depth)) {
        font("bold");
        size(10);
        centre(
          `Stage Dimensions: ${plot.stage_width || "?"} x ${plot.stage_depth || "?"}`,
          y,
        );
      }
    } else if (key === "channels" && input.channels?.length) {
      portrait();
      heading("CHANNEL LIST");
      y = 30;
      if (pack.channel_notes) {
        font("normal");
        size(9);
        doc.setTextColor(60);
        const lines = doc.splitTextToSize(
          String(pack.channel_notes),
          170,
        ) as string[];
        doc.text(lines, 20, y);
        y += lines.length * 4.5 + 4;
      }
      const bar = () => {
        doc.setFillColor(0, 0, 0);
        doc.rect(20, y - 5, 170, 8, "F");
        doc.setTextColor(255);
        font("bold");
        size(9);
        for (const [t, x] of [
          ["Chnl", 23],
          ["Source", 38],
          ["Preferred Mic", 90],
          ["Stand", 140],
          ["Notes", 165],
        ] as const)
          doc.text(t, x, y);
        y += 8;
      };
      bar();
      font("normal");
      size(8);
      doc.setTextColor(0);
      const rows = [...input.channels].sort(
        (a, b) => Number(a.channel_number) - Number(b.channel_number),
      );
      rows.forEach((c, i) => {
        if (i % 2 === 0) {
          doc.setFillColor(245, 245, 245);
          doc.rect(20, y - 4, 170, 6, "F");
        }
        doc.text(String(c.channel_number ?? ""), 23, y);
        doc.text(String(c.source_name ?? ""), 38, y);
        doc.text(String(c.mic_di ?? ""), 90, y);
        doc.text(String(c.stand || "-"), 140, y);
        doc.text(String(c.notes ?? ""), 165, y);
        y += 6;
        if (y > 270) {
          portrait();
          y = 20;
        }
      });
    } else if (key === "backline" && input.backline?.length) {
      portrait();
      heading("BACKLINE REQUIREMENTS");
      y = 32;
      for (const group of backlineGroups(input.backline, [], false)) {
        font("bold");
        size(12);
        doc.setTextColor(0);
        doc.text(group.name.toUpperCase(), 20, y);
        y += 6;
        for (const item of group.items) {
          font("normal");
          size(9);
          doc.setTextColor(0);
          const line = `${item.qty ?? 1}x ${item.item ?? ""} (${item.provided_by ?? "venue"})`;
          doc.text(line, 25, y);
          y += doc.getTextDimensions(line).h;
          if (item.notes) {
            y += 0.5;
            size(8);
            doc.setTextColor(100);
            const lines = doc.splitTextToSize(
              cleanText(item.notes),
              160,
            ) as string[];
            doc.text(lines, 30, y);
            y += doc.getTextDimensions(lines.join("\n")).h;
          }
          y += 2;
          if (y > 270) {
            portrait();
            y = 40;
          }
        }
        y += 4;
      }
    } else if (key === "attachments" && input.attachments?.length) {
      portrait();
      heading("ATTACHMENTS");
      y = 32;
      for (const [cat, label] of ATTACHMENT_CATEGORIES) {
        const files = input.attachments.filter((a) => a.category === cat);
        if (!files.length) continue;
        font("bold");
        size(10);
        doc.setTextColor(0);
        doc.text(label, 20, y);
        y += 6;
        font("normal");
        size(9);
        for (const f of files) {
          doc.text(`• ${String(f.file_name ?? "")}`, 25, y);
          y += 5;
          if (y > 270) {
            portrait();
            y = 40;
          }
        }
        y += 3;
      }
    } else if (key.startsWith("custom:") && customById.has(key.slice(7))) {
      const s = customById.get(key.slice(7))!;
      portrait();
      heading(String(s.title || "SECTION").toUpperCase());
      y = 32;
      if (visibleText(s.body)) await richBlock(s.body);
      else {
        font("italic");
        size(9);
        doc.setTextColor(150);
        doc.text("(No content)", 20, y);
      }
    }
  }

  // ─── Footers ───
  const total = doc.getNumberOfPages();
  for (let n = 1; n <= total; n++) {
    doc.setPage(n);
    const w = doc.internal.pageSize.getWidth();
    const h = doc.internal.pageSize.getHeight();
    font("normal");
    size(9);
    doc.setTextColor(100);
    doc.text(`${name} Production Rider`, w / 2, h - 10, { align: "center" });
    doc.text(`Page ${n} of ${total}`, w / 2, h - 5, { align: "center" });
  }
  return doc;
}
