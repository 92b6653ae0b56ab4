import { describe, expect, it } from "vitest";
import { sanitizeUploadName } from "./integrations";
import { parseStorageUrl } from "./storageUrls";

describe("clean upload names", () => {
  it.each([
    ["Photo 1.HEIC", "Photo_1.HEIC"],
    ['a<b>c:d"e/f\\g|h?i*j.pdf', "a-b-c-d-e-f-g-h-i-j.pdf"],
    // The accent decomposes into its own character, which is not ASCII.
    ["café  menu.pdf", "cafe__menu.pdf"],
    ["日本.png", "__.png"],
    ["", "file"],
    ["x".repeat(300), "x".repeat(200)],
  ])("%s → %s", (name, clean) => {
    expect(sanitizeUploadName(name)).toBe(clean);
  });
});

describe("stored-file locations", () => {
  const base = "https://backend.example:8443";
  it.each([
    ["receipts/123-a.pdf", { bucket: "uploads", path: "receipts/123-a.pdf" }],
    [
      `${base}/storage/v1/object/authenticated/uploads/receipts/1-a%20b.pdf`,
      { bucket: "uploads", path: "receipts/1-a b.pdf" },
    ],
    [
      `${base}/storage/v1/object/public/attachments/x/y.png?t=1`,
      { bucket: "attachments", path: "x/y.png" },
    ],
    [
      `${base}/storage/v1/venue-specs/spec.pdf`,
      { bucket: "venue-specs", path: "spec.pdf" },
    ],
    ["https://elsewhere.example/storage/v1/venue-specs/spec.pdf", null],
    ["https://elsewhere.example/picture.png", null],
    ["/local/path.png", null],
  ])("%s → %j", (value, expected) => {
    expect(parseStorageUrl(value, base)).toEqual(expected);
  });
});
