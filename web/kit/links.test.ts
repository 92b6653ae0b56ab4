// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { safeUrl, websiteUrl } from "./links";
import { isStoredFileUrl } from "../sync/storageUrls";

const ownBlob = `blob:${window.location.protocol}//${window.location.host}/5f2c`;

describe("addresses the page may open or link to", () => {
  it.each([
    ["https://venue.example/spec.pdf", "https://venue.example/spec.pdf"],
    [" http://venue.example ", "http://venue.example/"],
    ["HTTPS://Venue.Example/a?b=1#c", "https://venue.example/a?b=1#c"],
    ["javascript:alert(document.cookie)", null],
    ["  JavaScript:alert(1)", null],
    ["java\tscript:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["vbscript:msgbox(1)", null],
    ["file:///etc/passwd", null],
    ["blob:https://evil.example/5f2c", null],
    [ownBlob, ownBlob],
    ["//evil.example/x", null],
    ["/storage/v1/object/x", null],
    ["http:evil", "http://evil/"],
    ["https://", null],
    ["", null],
    [null, null],
    [42, null],
  ])("%j gives %j", (value, want) => expect(safeUrl(value)).toBe(want));

  it.each([
    ["venue.example", "https://venue.example/"],
    ["www.venue.example/dock", "https://www.venue.example/dock"],
    ["venue.example:8080/x", "https://venue.example:8080/x"],
    ["http://venue.example", "http://venue.example/"],
    ["javascript:alert(1)", null],
    ["data:text/html,x", null],
    ["  ", null],
  ])("website %j gives %j", (value, want) =>
    expect(websiteUrl(value)).toBe(want),
  );

  it.each([
    ["artists/a1/riders/p1/plot.pdf", true],
    [
      "http://127.0.0.1:54321/storage/v1/object/authenticated/uploads/t/leg.pdf",
      true,
    ],
    ["https://b.example/storage/v1/object/public/attachments/x/y.pdf", true],
    ["https://b.example/storage/v1/object/sign/uploads/y.pdf?token=t", true],
    ["javascript:alert(1)//storage/v1/object/public/a/b", false],
    ["javascript:alert(1)", false],
    ["data:text/html,x", false],
    ["https://venue.example/spec.pdf", false],
    ["/etc/passwd", false],
    ["", false],
  ])("%j is a stored file: %s", (value, want) =>
    expect(isStoredFileUrl(value)).toBe(want),
  );
});
