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
    // Remote loads while the document is drawn.
    [
      '<p style="background:url(http://tracker.example/x.png)">a</p>',
      "<p>a</p>",
    ],
    [
      "<span style=\"background-image: image-set('http://t.example/x.png' 1x)\">a</span>",
      "<span>a</span>",
    ],
    [
      '<span style="background: u\\72l(http://t.example/x)">a</span>',
      "<span>a</span>",
    ],
    [
      '<p>a<svg><image href="http://tracker.example/x.png"></image></svg></p>',
      "<p>a</p>",
    ],
    [
      '<svg><use href="http://tracker.example/s.svg#a"></use></svg><p>b</p>',
      "<p>b</p>",
    ],
    [
      '<table background="http://t.example/x.png"><tbody><tr><td>c</td></tr></tbody></table>',
      "<table><tbody><tr><td>c</td></tr></tbody></table>",
    ],
    ['<image src="http://t.example/x.png">', ""],
    ['<input type="image" src="http://t.example/x.png">', ""],
    [
      '<span style="background-color: rgb(255, 255, 0); color: #123">kept</span>',
      '<span style="background-color: rgb(255, 255, 0); color: #123">kept</span>',
    ],
  ])("%s becomes %s", (html, want) => {
    expect(sanitiseForRaster(html)).toBe(want);
  });
});
