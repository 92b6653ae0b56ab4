import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("./exportToast", () => ({
  showExportToast: (name: string) => toasts.push(name),
}));

import { saveCsv, saveExcel, savePdf } from "./exportHelpers";
import { saveBlobToFile } from "./saveFile";

/** A stand-in for the phone shell (the platform outside this program): records what it is asked. */
function phone({
  failWrite = false,
  share = true,
}: { failWrite?: boolean; share?: boolean } = {}) {
  const writes: Array<Record<string, unknown>> = [];
  const shares: Array<Record<string, unknown>> = [];
  (globalThis as { Capacitor?: unknown }).Capacitor = {
    isNativePlatform: () => true,
    Plugins: {
      Filesystem: {
        writeFile: async (o: Record<string, unknown>) => {
          if (failWrite) throw new Error("disk full");
          writes.push(o);
          return { uri: `file:///cache/${String(o.path)}` };
        },
      },
      ...(share
        ? {
            Share: {
              share: async (o: Record<string, unknown>) => void shares.push(o),
            },
          }
        : {}),
    },
  };
  return { writes, shares };
}

const pdfDoc = () => {
  const saves: string[] = [];
  return {
    saves,
    output: () => new TextEncoder().encode("%PDF-1.4").buffer,
    save: (n: string) => void saves.push(n),
  };
};

beforeEach(() => {
  toasts.length = 0;
});
afterEach(() => {
  delete (globalThis as { Capacitor?: unknown }).Capacitor;
});

describe("saving on a phone", () => {
  it.each([
    [
      "a PDF",
      () => savePdf(pdfDoc(), "Day: 5 July.pdf"),
      "Day- 5 July.pdf",
      { data: btoa("%PDF-1.4"), encoding: undefined },
    ],
    [
      "a workbook",
      () => saveExcel(new Uint8Array([80, 75, 3, 4]), "Budget.xlsx"),
      "Budget.xlsx",
      { data: btoa("PK\u0003\u0004"), encoding: undefined },
    ],
    [
      "a CSV",
      () => saveCsv("Name,Phone\nÉlodie,+33 1\n", "Guests.csv"),
      "Guests.csv",
      { data: "Name,Phone\nÉlodie,+33 1\n", encoding: "utf8" },
    ],
    [
      "downloaded bytes",
      () => saveBlobToFile(new Uint8Array([1, 2, 255]), "scan?.png"),
      "scan-.png",
      { data: btoa("\u0001\u0002\u00ff"), encoding: undefined },
    ],
  ])(
    "%s goes to the share sheet from the cache folder, without a toast",
    async (_what, save, name, content) => {
      const { writes, shares } = phone();
      expect(await save()).toEqual({ status: "saved", path: name });
      // (toEqual takes an undefined encoding as none.)
      expect(writes).toEqual([{ path: name, directory: "CACHE", ...content }]);
      expect(shares).toEqual([
        { title: name, dialogTitle: name, files: [`file:///cache/${name}`] },
      ]);
      expect(toasts).toEqual([]);
    },
  );

  it("an export whose share fails is downloaded instead; a saved file reports the failure", async () => {
    phone({ failWrite: true });
    const doc = pdfDoc();
    expect(await savePdf(doc, "Sheet.pdf")).toEqual({
      status: "saved",
      path: "Sheet.pdf",
    });
    expect(doc.saves).toEqual(["Sheet.pdf"]);
    expect(await saveBlobToFile(new Uint8Array([1]), "a.bin")).toEqual({
      status: "failed",
      reason: "disk full",
    });
  });

  it("a shell without a share sheet is not treated as a phone", async () => {
    const { writes } = phone({ share: false });
    const doc = pdfDoc();
    await savePdf(doc, "Sheet.pdf");
    expect(writes).toEqual([]);
    expect(doc.saves).toEqual(["Sheet.pdf"]);
  });
});
