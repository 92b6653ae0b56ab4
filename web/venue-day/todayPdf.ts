// The one-page "TODAY" sheet of a show as a PDF.
import { jsPDF } from "jspdf";
import { hhmm } from "./schedule";
import type { Row } from "./vocabulary";

/** Text as the PDF's standard fonts can draw it: arrows, dashes, quotes and spaces made plain. */
export const cleanText = (s: unknown) =>
  String(s ?? "")
    .replace(/→/g, ">")
    .replace(/←/g, "<")
    .replace(/[–—]/g, "-")
    .replace(/[‘’]/g, "'")
    .replace(/[“”]/g, '"')
    .replace(/\u00a0/g, " ");

export const richToPlain = (html: unknown) =>
  cleanText(
    String(html ?? "")
      .replace(/<br\s*\/?>|<\/p>/gi, "\n")
      .replace(/<[^>]*>/g, "")
      .replace(/&amp;/g, "&")
      .replace(/&nbsp;/g, " ")
      .replace(/&lt;/g, "<")
      .replace(/&gt;/g, ">"),
  ).trim();

/** A piece of a note line with its inline styles. */
export interface NotePiece {
  text: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

const decode = (s: string) =>
  s
    .replace(/&nbsp;/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&");

/**
 * Rich-text notes line by line: null for an empty line, else the line's pieces with their bold,
 * italic and underline styles (adjacent pieces of one style joined). Other tags are dropped.
 */
export function noteLines(html: unknown): (NotePiece[] | null)[] {
  const text = String(html ?? "")
    // An empty paragraph is one empty line, not a paragraph end plus a break.
    .replace(/<p[^>]*>\s*<br\s*\/?>\s*<\/p>/gi, "\n")
    .replace(/<br\s*\/?>|<\/p>|<\/div>|<\/li>/gi, "\n")
    .replace(/\n$/, "");
  if (!text.trim()) return [];
  // A style opened on one line goes on over a line break until it is closed.
  const depth = { b: 0, i: 0, u: 0 };
  return text.split("\n").map((line) => {
    const pieces: NotePiece[] = [];
    for (const part of line.split(/(<[^>]*>)/)) {
      const tag = /^<(\/?)(strong|b|em|i|u)\b[^>]*>$/i.exec(part);
      if (tag) {
        const name = tag[2].toLowerCase();
        const key =
          name === "strong" || name === "b" ? "b" : name === "u" ? "u" : "i";
        depth[key] = Math.max(0, depth[key] + (tag[1] ? -1 : 1));
        continue;
      }
      if (part.startsWith("<")) continue;
      const piece = {
        text: cleanText(decode(part)),
        bold: depth.b > 0,
        italic: depth.i > 0,
        underline: depth.u > 0,
      };
      if (!piece.text) continue;
      const last = pieces[pieces.length - 1];
      if (
        last &&
        last.bold === piece.bold &&
        last.italic === piece.italic &&
        last.underline === piece.underline
      )
        last.text += piece.text;
      else pieces.push(piece);
    }
    return pieces.some((p) => p.text.trim()) ? pieces : null;
  });
}

const ORANGE: [number, number, number] = [249, 115, 22];
const DARK: [number, number, number] = [26, 26, 26];
const GREY: [number, number, number] = [100, 100, 100];
const RULE: [number, number, number] = [200, 200, 200];

export interface TodaySheet {
  todayText: string;
  date: Row;
  details: Row[];
  schedule: Row[];
  stays: Row[];
  contacts: Row[];
  approvedGuests: number;
}

export function todayPdf(s: TodaySheet): jsPDF {
  const doc = new jsPDF({ unit: "mm", format: "a4" });
  let y = 14;
  const room = (h: number) => {
    if (y + h > 280) {
      doc.addPage();
      y = 14;
    }
  };
  const font = (style: "bold" | "normal", size: number, colour = DARK) =>
    doc
      .setFont("helvetica", style)
      .setFontSize(size)
      .setTextColor(...colour);
  const heading = (text: string, rule: number) => {
    room(15);
    font("bold", 12, ORANGE);
    doc.text(text, 14, y);
    doc
      .setDrawColor(...ORANGE)
      .setLineWidth(0.5)
      .line(14, y + 2, 14 + rule, y + 2);
    y += 7;
  };
  font("bold", 22);
  doc.text("TODAY", 14, y + 8);
  font("normal", 10, GREY);
  doc.text(s.todayText, 14, y + 14);
  y += 20;
  doc
    .setDrawColor(...ORANGE)
    .setLineWidth(1)
    .line(14, y, 196, y);
  y += 6;
  font("bold", 16);
  doc.text(cleanText(s.date.name || "TBC"), 14, y);
  y += 6;
  font("normal", 10, GREY);
  doc.text(cleanText(s.date.city), 14, y);
  y += 5;
  const first = s.details[0];
  if (first) {
    font("normal", 9);
    doc.text(cleanText(first.address), 14, y);
    y += 4;
    doc.text(`Phone: ${cleanText(first.phone)}`, 14, y);
    y += 4;
  }
  y += 4;
  heading("SCHEDULE", 30);
  for (const item of s.schedule) {
    room(12);
    const start = hhmm(item.start_time);
    const end = hhmm(item.end_time);
    font("bold", 9, ORANGE);
    doc.text(end && end !== start ? `${start} - ${end}` : start, 14, y);
    font("bold", 10);
    doc.text(cleanText(item.title), 42, y);
    y += 4;
    const lines = doc.splitTextToSize(
      richToPlain(item.description),
      154,
    ) as string[];
    font("normal", 8, GREY);
    for (const line of lines.filter(Boolean).slice(0, 2)) {
      doc.text(line, 42, y);
      y += 3;
    }
    doc
      .setDrawColor(...RULE)
      .setLineWidth(0.1)
      .line(14, y + 1, 196, y + 1);
    y += 4;
  }
  y += 2;
  if (s.stays.length) {
    heading("ACCOMMODATION", 40);
    for (const stay of s.stays) {
      room(10);
      font("bold", 10);
      doc.text(cleanText(stay.property_name), 14, y);
      y += 4;
      font("normal", 9, GREY);
      doc.text(cleanText(stay.address), 14, y);
      y += 3.5;
      doc.text(`Phone: ${cleanText(stay.phone)}`, 14, y);
      y += 3.5;
      for (const line of noteLines(stay.notes)) {
        if (!line) {
          y += 1.5;
          continue;
        }
        const styled = line.some((p) => p.bold || p.italic || p.underline);
        if (!styled) {
          font("normal", 9, GREY);
          const wrapped = doc.splitTextToSize(
            line
              .map((p) => p.text)
              .join("")
              .trim(),
            182,
          ) as string[];
          for (const part of wrapped) {
            room(3.5);
            doc.text(part, 14, y);
            y += 3;
          }
          continue;
        }
        room(3.5);
        let x = 14;
        for (const p of line) {
          if (p.bold) font("bold", 9);
          else if (p.italic || p.underline) font("normal", 9);
          else font("normal", 9, GREY);
          doc.text(p.text, x, y);
          const w = doc.getTextWidth(p.text);
          if (p.underline)
            doc
              .setDrawColor(...DARK)
              .setLineWidth(0.2)
              .line(x, y + 0.6, x + w, y + 0.6);
          x += w;
        }
        y += 3;
      }
      y += 3;
    }
  }
  if (s.contacts.length) {
    heading("KEY CONTACTS", 35);
    for (const c of s.contacts) {
      room(10);
      font("bold", 9);
      doc.text(cleanText(c.name), 14, y);
      if (c.role) {
        const w = doc.getTextWidth(cleanText(c.name));
        font("normal", 9, GREY);
        doc.text(`  (${cleanText(c.role)})`, 14 + w, y);
      }
      y += 3.5;
      font("normal", 8, GREY);
      if (c.phone) {
        doc.text(cleanText(c.phone), 14, y);
        y += 3;
      }
      if (c.email) {
        doc.text(cleanText(c.email), 14, y);
        y += 3;
      }
      y += 2;
    }
  }
  if (s.approvedGuests > 0) {
    heading("GUEST LIST", 30);
    font("normal", 9);
    doc.text(`${s.approvedGuests} approved guests`, 14, y);
    y += 5;
  }
  font("normal", 7, GREY);
  doc.text("Generated by Quelvar Suite", 105, 290, { align: "center" });
  return doc;
}
