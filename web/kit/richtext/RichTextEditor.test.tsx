// @vitest-environment jsdom
import {
  cleanup,
  fireEvent,
  render,
  screen,
  waitFor,
} from "@testing-library/react";
import Quill from "quill";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RichTextEditor } from "./RichTextEditor";

afterEach(cleanup);

/** Renders the editor and waits for Quill (a lazily loaded chunk) to take over its frame. */
async function mount(ui: React.ReactElement) {
  const view = render(ui);
  const box = await waitFor(() => {
    const el = view.container.querySelector<HTMLElement>(
      ".ql-editor[role=textbox]",
    );
    if (!el) throw new Error("editor not ready");
    return el;
  });
  return { ...view, box };
}

/** Types into the editor the way the browser does: by changing its DOM. */
function typeInto(box: HTMLElement, html: string) {
  box.innerHTML = html;
  fireEvent.input(box);
}

describe("RichTextEditor", () => {
  it.each([
    [false, ["Bold", "Italic", "Underline"]],
    [
      true,
      [
        "Small",
        "Normal",
        "Large",
        "Huge",
        "Bold",
        "Italic",
        "Underline",
        "Align left",
        "Align centre",
        "Align right",
        "Numbered list",
        "Bulleted list",
        "Background colour",
        "Link",
        "Remove formatting",
      ],
    ],
  ])("advanced=%s offers its toolbar", async (advanced, tools) => {
    await mount(<RichTextEditor value="" advanced={advanced} />);
    expect(
      screen.getAllByRole("button").map((b) => b.getAttribute("title")),
    ).toEqual(tools);
  });

  it("keeps key presses inside, reports edits as HTML and never loads script from its value", async () => {
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    const onChange = vi.fn();
    const { box } = await mount(
      <RichTextEditor
        value={
          '<p>Hi<img src=x onerror="window.__ran=1"></p><script>window.__ran=2</script>'
        }
        onChange={onChange}
      />,
    );
    expect(box.innerHTML).toBe("<p>Hi</p>");
    fireEvent.keyDown(box, { key: "j", ctrlKey: true });
    expect(pageKeys).not.toHaveBeenCalled();
    typeInto(box, "<p>Hi <strong>there</strong></p>");
    await waitFor(() =>
      expect(onChange).toHaveBeenLastCalledWith(
        "<p>Hi <strong>there</strong></p>",
      ),
    );
    expect((window as unknown as { __ran?: number }).__ran).toBeUndefined();
    window.removeEventListener("keydown", pageKeys);
  });

  it.each([
    // [mode, typed DOM, reported value]
    [
      "basic keeps only bold, italic and underline",
      false,
      '<p><strong>a</strong> <em>b</em> <u>c</u> <span style="background-color: red;">d</span></p>',
      "<p><strong>a</strong> <em>b</em> <u>c</u> d</p>",
    ],
    [
      "advanced keeps size, alignment, lists and background",
      true,
      '<p class="ql-align-center"><span class="ql-size-large">Big</span></p><ol><li data-list="bullet">x</li></ol><p><span style="background-color: rgb(253, 230, 138);">hi</span></p>',
      '<p class="ql-align-center"><span class="ql-size-large">Big</span></p><ul><li>x</li></ul><p><span style="background-color: rgb(253, 230, 138);">hi</span></p>',
    ],
    [
      "links keep only http(s) and mailto addresses",
      true,
      '<p><a href="https://a.com" rel="noopener noreferrer" target="_blank">a</a> <a href="mailto:x@y.io" rel="noopener noreferrer" target="_blank">m</a> <a href="javascript:alert(1)" rel="noopener noreferrer" target="_blank">j</a></p>',
      '<p><a href="https://a.com" rel="noopener noreferrer" target="_blank">a</a> <a href="mailto:x@y.io" rel="noopener noreferrer" target="_blank">m</a> <a rel="noopener noreferrer" target="_blank">j</a></p>',
    ],
    ["an emptied editor reports an empty value", false, "<p><br></p>", ""],
    [
      "numbered and bulleted items become their own lists",
      true,
      '<ol><li data-list="ordered">1</li><li data-list="bullet" class="ql-align-right">b</li></ol>',
      '<ol><li>1</li></ol><ul><li class="ql-align-right">b</li></ul>',
    ],
  ])("%s", async (_name, advanced, typed, reported) => {
    const onChange = vi.fn();
    const { box } = await mount(
      <RichTextEditor
        value="<p>start</p>"
        advanced={advanced}
        onChange={onChange}
      />,
    );
    typeInto(box, typed);
    await waitFor(() => expect(onChange).toHaveBeenLastCalledWith(reported));
  });

  it.each([
    // [value, what the editor shows]
    ['<p><a href="www.venue.com/rider">rider</a></p>', "<p>rider</p>"],
    [
      '<p><a href="javascript:alert(1)">x</a><span style="color: red">y</span></p>',
      "<p>xy</p>",
    ],
    [
      '<h1>Title</h1><p class="ql-align-right">r</p>',
      '<p>Title</p><p class="ql-align-right">r</p>',
    ],
  ])("loads %s through the same filter", async (value, shown) => {
    const { box } = await mount(<RichTextEditor value={value} advanced />);
    expect(box.innerHTML).toBe(shown);
  });

  it.each([
    // [address typed into the link box or pasted, address reported]
    ["https://venue.com/rider", ' href="https://venue.com/rider"'],
    ["mailto:tm@band.io", ' href="mailto:tm@band.io"'],
    ["tm@band.io", ' href="mailto:tm@band.io"'],
    ["www.venue.com", ' href="https://www.venue.com"'],
    ["javascript:alert(1)", ""],
    ["tel:+44123", ""],
  ])(
    "a link to %s, typed or pasted, keeps only a web or mail address",
    async (address, href) => {
      const onChange = vi.fn();
      const { box } = await mount(
        <RichTextEditor value="<p>rider</p>" advanced onChange={onChange} />,
      );
      const quill = Quill.find(box.parentElement as HTMLElement) as Quill;
      const link = `<a${href} rel="noopener noreferrer" target="_blank">`;
      quill.formatText(0, 5, "link", address, "user");
      expect(onChange).toHaveBeenLastCalledWith(`<p>${link}rider</a></p>`);
      quill.setText("\n", "user");
      quill.clipboard.dangerouslyPasteHTML(
        0,
        `<p><a href="${address}">pasted</a></p>`,
        "user",
      );
      expect(onChange).toHaveBeenLastCalledWith(`<p>${link}pasted</a></p>`);
    },
  );

  it("takes a new value from its owner without echoing its own edits back into the text", async () => {
    const seen: string[] = [];
    function Owner() {
      const [value, setValue] = useState("<p>one</p>");
      return (
        <>
          <button onClick={() => setValue("<p>from <em>outside</em></p>")}>
            replace
          </button>
          <RichTextEditor
            value={value}
            onChange={(html) => (seen.push(html), setValue(html))}
            advanced={false}
          />
        </>
      );
    }
    const { box } = await mount(<Owner />);
    typeInto(box, "<p>one two</p>");
    const typed = box.firstChild;
    await waitFor(() => expect(seen).toEqual(["<p>one two</p>"]));
    // Our own edit came back as the value: the text was not reloaded (the caret stays put).
    expect(box.innerHTML).toBe("<p>one two</p>");
    expect(box.firstChild).toBe(typed);
    fireEvent.click(screen.getByText("replace"));
    await waitFor(() =>
      expect(box.innerHTML).toBe("<p>from <em>outside</em></p>"),
    );
    expect(seen).toHaveLength(1);
  });

  it("reports a blur only when the focus leaves the editor", async () => {
    const onBlur = vi.fn();
    const { box, container } = await mount(
      <>
        <RichTextEditor value="" onBlur={onBlur} />
        <input aria-label="outside" />
      </>,
    );
    const bold = screen.getByTitle("Bold");
    fireEvent.blur(box, { relatedTarget: bold });
    expect(onBlur).not.toHaveBeenCalled();
    fireEvent.blur(box, {
      relatedTarget: container.querySelector("input[aria-label=outside]"),
    });
    fireEvent.blur(box, { relatedTarget: null });
    expect(onBlur).toHaveBeenCalledTimes(2);
  });
});
