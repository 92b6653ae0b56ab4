// The rider PDF: a cover page (artist, year, contacts, overview, touring party), then the
// sections in the chosen order, every page numbered. Rich text (hospitality, custom sections)
// is sanitised, rasterised once at 1,200 px and cut into page slices at blank pixel rows. The
// cover and each section are section writers over the rider's page (riderPage.ts); a new
// section is one more writer in `SECTIONS`.
import { jsPDF } from "jspdf";
import { ATTACHMENT_CATEGORIES, backlineGroups } from "../sections";
import type { Row } from "../data";
import { PLOT_H, PLOT_W } from "../stagePlot/plotModel";
import { cleanText, RiderPage, visibleText } from "./riderPage";

export { cleanText };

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

/** What every section of the rider is written from. */
interface RiderContext {
  p: RiderPage;
  input: RiderPdfInput;
  pack: Row;
  name: string;
}

type RiderSection = (c: RiderContext) => void | Promise<void>;

const CONTACTS = [
  ["TOUR MANAGER", "tm_contact"],
  ["MONITOR ENGINEER", "monitor_contact"],
  ["FOH ENGINEER", "foh_contact"],
] as const;

/** Page 1: the artist's logo or name, the year's title, contacts, overview and touring party. */
const cover: RiderSection = ({ p, input, pack, name }) => {
  const doc = p.pdf;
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
    p.style("bold");
    p.size(30);
    p.spacedCentre(name.toUpperCase(), 30, 1);
  }
  p.style("bold");
  p.size(18);
  p.centred(`PRODUCTION RIDER ${new Date().getFullYear()}`, logo ? 52 : 44);
  p.y = logo ? 62 : 54;
  p.size(14);
  p.centred("CONTACTS", p.y);
  p.y += 10;
  p.style("normal");
  p.size(10);
  for (const [label, field] of CONTACTS) {
    if (pack[field]) {
      p.centred(`${label} / ${String(pack[field])}`, p.y);
      p.y += 6;
    }
  }
  if (String(pack.notes ?? "").trim()) {
    p.y += 8;
    p.style("bold");
    p.size(16);
    p.centred("OVERVIEW", p.y);
    p.y += 10;
    p.style("normal");
    p.size(10);
    for (const line of doc.splitTextToSize(
      cleanText(pack.notes),
      170,
    ) as string[]) {
      doc.text(line, 20, p.y);
      p.y += 5;
    }
  }
  touringParty({ p, input, pack, name });
};

function touringParty({ p, input, pack }: RiderContext) {
  const members = input.partyMembers ?? [];
  const columns = Array.isArray(pack.party_custom_columns)
    ? (pack.party_custom_columns as string[])
    : [];
  if (!members.length && !columns.length) return;
  const k = p.k;
  const height = members.length ? 8 * k + members.length * 6 * k : 0;
  if (16 + height > 297 - 20 - p.y) {
    p.portrait();
    p.y = 20;
  } else p.y += 4;
  p.style("bold");
  p.size(14);
  p.centred("TOURING PARTY", p.y);
  p.y += 8;
  if (!members.length) return;
  p.table(
    {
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
    },
    6,
  );
}

const HOSPITALITY_PARTS = [
  ["ACCOMMODATION", "accommodation", 8],
  ["DIETARY NOTES", "dietary_notes", 8],
  ["CATERING", "buyout_policy", 0],
] as const;

const hospitality: RiderSection = async ({ p, input }) => {
  const h = input.hospitality;
  if (!h) return;
  p.portrait();
  p.heading("HOSPITALITY");
  p.y = 32;
  await p.richBlock(h.text_requirements);
  p.y += 10;
  for (const [label, field, after] of HOSPITALITY_PARTS) {
    if (!visibleText(h[field])) continue;
    p.style("bold");
    p.size(10);
    p.pdf.text(label, 20, p.y);
    p.y += 6;
    await p.richBlock(h[field]);
    p.y += after;
  }
};

const stagePlot: RiderSection = ({ p, input }) => {
  const image = input.options?.stagePlotImage;
  p.pdf.addPage("a4", "landscape");
  p.heading("STAGE PLOT", 22);
  p.y = 30;
  const plot = input.stagePlot;
  if (image) {
    let w = 257;
    let h = (w * PLOT_H) / PLOT_W;
    const room = 210 - p.y - 22;
    if (h > room) {
      h = room;
      w = (h * PLOT_W) / PLOT_H;
    }
    p.pdf.addImage(image, "PNG", (297 - w) / 2, p.y, w, h);
    p.y += h + 8;
  } else if (plot) {
    p.style("normal");
    p.size(10);
    p.centred("(Stage plot available in digital version)", p.y);
    p.y += 10;
  }
  if (plot && (plot.stage_width || plot.stage_depth)) {
    p.style("bold");
    p.size(10);
    p.centred(
      `Stage Dimensions: ${plot.stage_width || "?"} x ${plot.stage_depth || "?"}`,
      p.y,
    );
  }
};

const CHANNEL_COLUMNS = [
  ["Chnl", 23],
  ["Source", 38],
  ["Preferred Mic", 90],
  ["Stand", 140],
  ["Notes", 165],
] as const;

const channels: RiderSection = ({ p, input, pack }) => {
  if (!input.channels?.length) return;
  const doc = p.pdf;
  p.portrait();
  p.heading("CHANNEL LIST");
  p.y = 30;
  if (pack.channel_notes) {
    p.style("normal");
    p.size(9);
    doc.setTextColor(60);
    const lines = doc.splitTextToSize(
      String(pack.channel_notes),
      170,
    ) as string[];
    doc.text(lines, 20, p.y);
    p.y += lines.length * 4.5 + 4;
  }
  doc.setFillColor(0, 0, 0);
  doc.rect(20, p.y - 5, 170, 8, "F");
  doc.setTextColor(255);
  p.style("bold");
  p.size(9);
  for (const [t, x] of CHANNEL_COLUMNS) doc.text(t, x, p.y);
  p.y += 8;
  p.style("normal");
  p.size(8);
  doc.setTextColor(0);
  const rows = [...input.channels].sort(
    (a, b) => Number(a.channel_number) - Number(b.channel_number),
  );
  rows.forEach((c, i) => {
    if (i % 2 === 0) {
      doc.setFillColor(245, 245, 245);
      doc.rect(20, p.y - 4, 170, 6, "F");
    }
    doc.text(String(c.channel_number ?? ""), 23, p.y);
    doc.text(String(c.source_name ?? ""), 38, p.y);
    doc.text(String(c.mic_di ?? ""), 90, p.y);
    doc.text(String(c.stand || "-"), 140, p.y);
    doc.text(String(c.notes ?? ""), 165, p.y);
    p.y += 6;
    if (p.y > 270) {
      p.portrait();
      p.y = 20;
    }
  });
};

const backline: RiderSection = ({ p, input }) => {
  if (!input.backline?.length) return;
  const doc = p.pdf;
  p.portrait();
  p.heading("BACKLINE REQUIREMENTS");
  p.y = 32;
  for (const group of backlineGroups(input.backline, [], false)) {
    p.style("bold");
    p.size(12);
    doc.setTextColor(0);
    doc.text(group.name.toUpperCase(), 20, p.y);
    p.y += 6;
    for (const item of group.items) {
      p.style("normal");
      p.size(9);
      doc.setTextColor(0);
      const line = `${item.qty ?? 1}x ${item.item ?? ""} (${item.provided_by ?? "venue"})`;
      doc.text(line, 25, p.y);
      p.y += doc.getTextDimensions(line).h;
      if (item.notes) {
        p.y += 0.5;
        p.size(8);
        doc.setTextColor(100);
        const lines = doc.splitTextToSize(
          cleanText(item.notes),
          160,
        ) as string[];
        doc.text(lines, 30, p.y);
        p.y += doc.getTextDimensions(lines.join("\n")).h;
      }
      p.y += 2;
      if (p.y > 270) {
        p.portrait();
        p.y = 40;
      }
    }
    p.y += 4;
  }
};

const attachments: RiderSection = ({ p, input }) => {
  if (!input.attachments?.length) return;
  const doc = p.pdf;
  p.portrait();
  p.heading("ATTACHMENTS");
  p.y = 32;
  for (const [cat, label] of ATTACHMENT_CATEGORIES) {
    const files = input.attachments.filter((a) => a.category === cat);
    if (!files.length) continue;
    p.style("bold");
    p.size(10);
    doc.setTextColor(0);
    doc.text(label, 20, p.y);
    p.y += 6;
    p.style("normal");
    p.size(9);
    for (const f of files) {
      doc.text(`• ${String(f.file_name ?? "")}`, 25, p.y);
      p.y += 5;
      if (p.y > 270) {
        p.portrait();
        p.y = 40;
      }
    }
    p.y += 3;
  }
};

/** A team-written section: its title and its rich text, or "(No content)". */
const custom =
  (s: Row): RiderSection =>
  async ({ p }) => {
    p.portrait();
    p.heading(String(s.title || "SECTION").toUpperCase());
    p.y = 32;
    if (visibleText(s.body)) await p.richBlock(s.body);
    else {
      p.style("italic");
      p.size(9);
      p.pdf.setTextColor(150);
      p.pdf.text("(No content)", 20, p.y);
    }
  };

const SECTIONS: Record<string, RiderSection> = {
  hospitality,
  stagePlot,
  channels,
  backline,
  attachments,
};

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
  const context: RiderContext = { p: new RiderPage(doc, k), input, pack, name };
  await cover(context);
  const customById = new Map(
    (input.customSections ?? []).map((s) => [s.id, s]),
  );
  for (const key of order) {
    const s = key.startsWith("custom:")
      ? customById.get(key.slice(7))
      : undefined;
    await (s ? custom(s) : SECTIONS[key])?.(context);
  }
  // Footers: every page, numbered.
  const p = context.p;
  p.eachPage(1, (n, total) => {
    const w = doc.internal.pageSize.getWidth();
    const h = doc.internal.pageSize.getHeight();
    p.style("normal");
    p.size(9);
    doc.setTextColor(100);
    doc.text(`${name} Production Rider`, w / 2, h - 10, { align: "center" });
    doc.text(`Page ${n} of ${total}`, w / 2, h - 5, { align: "center" });
  });
  return doc;
}
