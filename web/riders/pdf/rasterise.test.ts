// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { sanitiseForRaster } from "./rasterise";

describe("team-written rich text before it is laid out for the PDF", () => {
  it.each([
    ['<p onclick="steal()">Hi</p>', "<p>Hi</p>"],
    ["<p>a<script>steal()</script>b</p>", "<p>ab</p>"],
    ['<img src="https://tracker.example/x.png" onerror="steal()">', ""],
    ['<iframe src="https://evil.example"></iframe><p>x</p>', "<p>x</p>"],
    ['<a href="javascript:steal()">link</a>', "<a>link</a>"],
    [
      '<p class="ql-align-center"><span style="background-color: yellow">kept</span></p>',
      '<p class="ql-align-center"><span style="background-color: yellow">kept</span></p>',
    ],
  ])("%s becomes %s", (html, want) => {
    expect(sanitiseForRaster(html)).toBe(want);
  });
});
