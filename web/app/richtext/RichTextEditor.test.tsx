// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RichTextEditor } from "./RichTextEditor";

afterEach(cleanup);

describe("RichTextEditor", () => {
  it.each([
    [false, ["Bold", "Italic", "Underline"]],
    [true, ["Small", "Normal", "Large", "Huge", "Bold", "Italic", "Underline", "Align left", "Align centre", "Align right", "Numbered list", "Bulleted list", "Background colour", "Link", "Remove formatting"]],
  ])("advanced=%s offers its toolbar", (advanced, tools) => {
    render(<RichTextEditor value="" advanced={advanced} />);
    expect(screen.getAllByRole("button").map((b) => b.getAttribute("title"))).toEqual(tools);
  });

  it("keeps key presses inside, reports edits as HTML and never loads script from its value", () => {
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    const onChange = vi.fn();
    render(<RichTextEditor value={'<p>Hi<img src=x onerror="window.__ran=1"></p><script>window.__ran=2</script>'} onChange={onChange} />);
    const box = screen.getByRole("textbox");
    expect(box.innerHTML).toBe("<p>Hi</p>");
    fireEvent.keyDown(box, { key: "j", ctrlKey: true });
    expect(pageKeys).not.toHaveBeenCalled();
    box.innerHTML = "<p>Hi <strong>there</strong></p>";
    fireEvent.input(box);
    expect(onChange).toHaveBeenLastCalledWith("<p>Hi <strong>there</strong></p>");
    window.removeEventListener("keydown", pageKeys);
  });
});
