// Addresses that come from stored records (venue websites, tech specs, travel files, attachments,
// advance uploads) are written by other users, venues and the public directory. The page opens
// or links to such an address only when it is a web address, so a "javascript:" or "data:" value
// can never run in the app's own page; a new window never gets a handle back to this page.
import type { AnchorHTMLAttributes, ReactNode } from "react";

const WEB_SCHEMES = new Set(["http:", "https:"]);

/**
 * A blob: address of this page's own origin: only the page itself can have made the bytes behind
 * it (uploads that wait to be sent). The desktop host's page has an opaque origin ("null"), as
 * have the blobs it makes.
 */
function isOwnBlob(raw: string): boolean {
  if (typeof window === "undefined" || !/^blob:/i.test(raw)) return false;
  try {
    return new URL(raw).origin === window.location.origin;
  } catch {
    return false;
  }
}

/**
 * An address the page may open or link to: an `http:` or `https:` address (the backend's signed
 * storage addresses are of that form), or a blob: address this page made itself. Anything else
 * (script, data, file or unknown schemes, relative or malformed text) gives null.
 */
export function safeUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const raw = value.trim();
  if (!raw) return null;
  if (isOwnBlob(raw)) return raw;
  try {
    const url = new URL(raw);
    return WEB_SCHEMES.has(url.protocol) && url.host ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * A website typed by a person ("venue.example", "www.venue.example/path"): "https://" is put in
 * front when the text names no scheme, then the same rule as `safeUrl`.
 */
export function websiteUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const raw = value.trim();
  if (!raw) return null;
  // "host:8080/path" names a port, not a scheme.
  const hasScheme = /^[a-z][a-z0-9+.-]*:(?!\d)/i.test(raw);
  return safeUrl(hasScheme ? raw : `https://${raw}`);
}

/**
 * Opens an address in a new window without an opener or referrer. Answers false, and opens
 * nothing, when the address is not one the page may open.
 */
export function openExternal(value: unknown): boolean {
  const url = safeUrl(value);
  if (!url) return false;
  window.open(url, "_blank", "noopener,noreferrer");
  return true;
}

type ExternalLinkProps = Omit<
  AnchorHTMLAttributes<HTMLAnchorElement>,
  "href" | "target" | "rel"
> & {
  /** The stored address. */
  href: unknown;
  /** Read the address as a typed website (a scheme is added when it has none). */
  website?: boolean;
  children?: ReactNode;
};

/**
 * A link to a stored address, opened in a new window without an opener. An address the page may
 * not open is shown as plain text, so the reader still sees what was stored.
 */
export function ExternalLink({
  href,
  website,
  children,
  ...rest
}: ExternalLinkProps) {
  const url = website ? websiteUrl(href) : safeUrl(href);
  if (!url)
    return (
      <span className={rest.className} data-unsafe-link="">
        {children}
      </span>
    );
  return (
    <a {...rest} href={url} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}
