import { useEffect, useState, type ReactNode } from "react";
import { toast } from "../../kit";
import { api } from "../../sync";
import { safeHref, storageObject } from "../model";

// Advance documents are readable only by the tour's team, so their stored addresses do not open
// on their own: they open through a short-lived signed address made for the signed-in user.
const SIGNED_SECONDS = 300;

/** A signed address of a file this backend stores; other addresses come back unchanged. */
export async function openableAddress(url: string): Promise<string> {
  const stored = storageObject(url);
  if (!stored) return url;
  const { data, error } = await api.storage.signedUrl(
    stored.bucket,
    stored.path,
    SIGNED_SECONDS,
  );
  if (error || !data) throw new Error(error?.message || "Storage error");
  return data;
}

/** Opens a stored file or a web link in a new window without an opener. */
export async function openStoredAttachment(url: string) {
  const href = safeHref(url);
  if (!href) return;
  try {
    window.open(await openableAddress(href), "_blank", "noopener,noreferrer");
  } catch (e) {
    toast({
      title: "Could not open attachment",
      description: (e as Error).message,
      variant: "destructive",
    });
  }
}

/** The openable address of a file while it is shown; null until it is known. */
export function useOpenableAddress(url: string | null | undefined) {
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    setAddress(null);
    if (!url) return;
    let live = true;
    openableAddress(url).then(
      (a) => live && setAddress(a),
      () => live && setAddress(null),
    );
    return () => {
      live = false;
    };
  }, [url]);
  return address;
}

/** A link to a file: a stored file opens through a signed address when clicked. */
export function StoredFileLink({
  url,
  className,
  children,
}: {
  url: unknown;
  className?: string;
  children: ReactNode;
}) {
  const href = safeHref(url);
  return (
    <a
      className={className}
      href={href}
      target="_blank"
      rel="noreferrer noopener"
      onClick={(e) => {
        if (!href || !storageObject(href)) return;
        e.preventDefault();
        void openStoredAttachment(href);
      }}
    >
      {children}
    </a>
  );
}
