// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { toSafeDisplayHtml } from "./linkify";

const A = (href: string, text = href) =>
  `<a href="${href}" target="_blank" rel="noopener noreferrer">${text}</a>`;

describe("toSafeDisplayHtml", () => {
  it.each([
    ["<p>Hello</p><script>window.__ran = 1</script>", "<p>Hello</p>"],
    ['<img src=x onerror="window.__ran=1"><p>x</p>', "<p>x</p>"],
    [
      '<p onclick="window.__ran=1" data-x="1" style="color:red" class="k">x</p>',
      '<p class="k">x</p>',
    ],
    ['<a href="javascript:window.__ran=1">click</a>', "<a>click</a>"],
    [
      "<p>Call www.venue.com/rider now</p>",
      `<p>Call ${A("https://www.venue.com/rider", "www.venue.com/rider")} now</p>`,
    ],
    [
      "<p>See https://x.io/a?b=1.</p>",
      `<p>See ${A("https://x.io/a?b=1.")}</p>`,
    ],
    [
      "<p>map: example.co.uk</p>",
      `<p>map: ${A("https://example.co.uk", "example.co.uk")}</p>`,
    ],
    // Already linked, or inside code: not linked again.
    [
      '<p><a href="https://a.com">https://a.com</a></p>',
      '<p><a href="https://a.com">https://a.com</a></p>',
    ],
    ["<div><code>b.com</code></div>", "<div>b.com</div>"],
    ["<p>file.txt and 3.14</p>", "<p>file.txt and 3.14</p>"],
    ["", ""],
  ])("%s", (input, expected) => {
    expect(toSafeDisplayHtml(input)).toBe(expected);
  });

  it("never lets an address carry markup or script into the document", () => {
    const html = toSafeDisplayHtml(
      '<p>https://evil.com/"onmouseover="alert(1) &lt;script&gt;alert(2)&lt;/script&gt;</p>',
    );
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelectorAll("script, [onmouseover]")).toHaveLength(0);
    for (const a of Array.from(doc.querySelectorAll("a")))
      expect(a.getAttribute("href")).toMatch(/^https:\/\//);
  });
});
