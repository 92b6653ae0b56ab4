// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { emittedHtml, safeLinkTarget, sanitizeEditorHtml } from "./editorHtml";

describe("sanitizeEditorHtml", () => {
  it.each([
    [
      "<p>Hi<img src=x onerror=alert(1)></p><script>alert(2)</script>",
      "<p>Hi</p>",
    ],
    ['<p onclick="x()" data-k="1">a</p>', "<p>a</p>"],
    [
      '<a href="javascript:alert(1)">j</a><a href="data:text/html,x">d</a><a href="tel:1">t</a>',
      "<a>j</a><a>d</a><a>t</a>",
    ],
    [
      '<a href="HTTPS://a.com" target="_blank" rel="noopener noreferrer">a</a>',
      '<a href="HTTPS://a.com" target="_blank" rel="noopener noreferrer">a</a>',
    ],
    ['<a href="/relative">r</a>', "<a>r</a>"],
    // Only the editor's own classes and a background colour survive.
    [
      '<p class="ql-align-center fixed inset-0 ql-size-huge">x</p>',
      '<p class="ql-align-center ql-size-huge">x</p>',
    ],
    ['<p class="absolute">x</p>', "<p>x</p>"],
    [
      '<span style="background-color: #fde68a">x</span>',
      '<span style="background-color: #fde68a;">x</span>',
    ],
    [
      '<span style="position: fixed; background-color: red">x</span>',
      "<span>x</span>",
    ],
    [
      '<span style="background-color: url(http://evil/x)">x</span>',
      "<span>x</span>",
    ],
    ["<h1>T</h1><table><tr><td>c</td></tr></table>", "Tc"],
    ["", ""],
  ])("%s", (input, expected) => {
    expect(sanitizeEditorHtml(input)).toBe(expected);
  });
});

describe("emitted value", () => {
  const root = (html: string) =>
    Object.assign(document.createElement("div"), { innerHTML: html });
  const UI = '<span class="ql-ui" contenteditable="false"></span>';

  it.each([
    ["<p>a  b   c d</p>", "<p>a &nbsp;b &nbsp;&nbsp;c d</p>"],
    [
      `<ol><li data-list="bullet">${UI}a</li><li data-list="bullet">${UI}b</li><li data-list="ordered">${UI}c</li></ol>`,
      "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>",
    ],
    [
      `<ol><li data-list="ordered" class="ql-align-center">${UI}x</li></ol><p>after</p>`,
      '<ol><li class="ql-align-center">x</li></ol><p>after</p>',
    ],
    [
      '<p><strong><span class="ql-cursor">\uFEFF</span></strong>x</p>',
      "<p><strong></strong>x</p>",
    ],
    ["<p><br></p><p> </p>", ""],
    ['<p>x<img src=x onerror="alert(1)"></p>', "<p>x</p>"],
  ])("%s", (html, expected) => {
    const el = root(html);
    const live = el.innerHTML;
    expect(emittedHtml(el, el.textContent ?? "")).toBe(expected);
    expect(el.innerHTML, "the editor's own document is left alone").toBe(live);
  });
});

describe("safeLinkTarget", () => {
  it.each([
    ["https://a.com/x", "https://a.com/x"],
    ["  http://a.com ", "http://a.com"],
    ["mailto:tm@band.io", "mailto:tm@band.io"],
    ["tm@band.io", "mailto:tm@band.io"],
    ["venue.co.uk/rider", "https://venue.co.uk/rider"],
    ["localhost:8080/x", "https://localhost:8080/x"],
    ["javascript:alert(1)", null],
    ["JaVaScRiPt:alert(1)", null],
    ["data:text/html,<b>x</b>", null],
    ["file:///etc/passwd", null],
    ["tel:+123", null],
    ["", null],
  ])("%s", (input, expected) => {
    expect(safeLinkTarget(input)).toBe(expected);
  });
});
