// A page with one editor, for the browser tests: the owner keeps the value in state, as a
// form does, and records what the editor reports on the window.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { RichTextEditor } from "../RichTextEditor";

interface ProbeLog {
  values: string[];
  blurs: number;
  pageKeys: number;
}

declare global {
  interface Window {
    __richText: ProbeLog;
  }
}

const params = new URLSearchParams(location.search);
// The app's mode as the layout sets it on the root ("app=light"); the editor's own mode only
// when the page gives one ("light" or "dark").
document.documentElement.classList.toggle(
  "light-mode",
  params.get("app") === "light",
);
const ownMode = params.has("light")
  ? true
  : params.has("dark")
    ? false
    : undefined;
const log: ProbeLog = { values: [], blurs: 0, pageKeys: 0 };
window.__richText = log;
window.addEventListener("keydown", () => (log.pageKeys += 1));

function Probe() {
  const [value, setValue] = useState(params.get("value") ?? "");
  return (
    <main style={{ padding: 16, width: 640 }}>
      <RichTextEditor
        value={value}
        advanced={params.has("advanced")}
        lightMode={ownMode}
        placeholder="Notes…"
        onChange={(html) => {
          log.values.push(html);
          setValue(html);
        }}
        onBlur={() => (log.blurs += 1)}
      />
      <input aria-label="elsewhere" />
    </main>
  );
}

createRoot(document.getElementById("root") as HTMLElement).render(<Probe />);
