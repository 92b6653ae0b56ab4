/**
 * File names that come from record titles ("Show 12/03: Paris") must name one file in the
 * chosen folder: path separators and characters Windows reserves become "-", control
 * characters too, and names that would mean a folder ("", ".", "..") become "file".
 */
// eslint-disable-next-line no-control-regex -- control characters are what it removes
const RESERVED = /[\\/:*?"<>|\u0000-\u001f]/g;

export function safeFileName(name: string | null | undefined): string {
  const cleaned = String(name ?? "").replace(RESERVED, "-");
  if (cleaned.trim() === "" || /^\.+$/.test(cleaned.trim())) return "file";
  return cleaned;
}

/** The last part of a path, split at "/" or "\". */
export function baseName(pathOrName: string): string {
  const parts = pathOrName.split(/[\\/]/);
  return parts[parts.length - 1] || pathOrName;
}

/** The extension without its dot, or "" when the name has none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1) : "";
}

/**
 * Gives each name once: a taken "receipt.pdf" becomes "receipt (2).pdf", then "(3)"…
 * `taken` is updated with the returned name (compared case-insensitively, as archives
 * unpacked on Windows or macOS would collide).
 */
export function uniqueName(name: string, taken: Set<string>): string {
  const ext = extensionOf(name);
  const stem = ext ? name.slice(0, -(ext.length + 1)) : name;
  let candidate = name;
  for (let n = 2; taken.has(candidate.toLowerCase()); n++) {
    candidate = ext ? `${stem} (${n}).${ext}` : `${stem} (${n})`;
  }
  taken.add(candidate.toLowerCase());
  return candidate;
}
