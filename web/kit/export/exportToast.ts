import { baseName } from "./safeFileName";

const VISIBLE_MS = 3_000;
const REMOVED_MS = 3_500;

/** A small green "Exported: <name>" box at the bottom centre that fades by itself. */
export function showExportToast(pathOrName: string): void {
  if (typeof document === "undefined") return;
  const box = document.createElement("div");
  box.setAttribute("role", "status");
  box.dataset.exportToast = "";
  Object.assign(box.style, {
    position: "fixed",
    left: "50%",
    bottom: "24px",
    transform: "translateX(-50%)",
    background: "#16a34a",
    color: "#fff",
    padding: "8px 14px",
    borderRadius: "8px",
    fontSize: "14px",
    zIndex: "2147483647",
    boxShadow: "0 4px 12px rgba(0,0,0,0.25)",
    transition: "opacity 0.5s ease",
    opacity: "1",
  } satisfies Partial<CSSStyleDeclaration>);
  // textContent, never HTML: the name comes from user data.
  box.textContent = "✓ Exported: " + baseName(pathOrName);
  document.body.appendChild(box);
  setTimeout(() => (box.style.opacity = "0"), VISIBLE_MS);
  setTimeout(() => box.remove(), REMOVED_MS);
}
