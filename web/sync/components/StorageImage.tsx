import { ImageOff } from "lucide-react";
import {
  useEffect,
  useState,
  useSyncExternalStore,
  type ImgHTMLAttributes,
} from "react";
import {
  resolveStorageUrl,
  storageSessionKey,
  subscribeStorageSession,
} from "../storageUrls";

/**
 * An image whose stored-file `src` is resolved (cache, download or signed URL) first. While it
 * resolves, or when it cannot be shown, a placeholder of the image's size stands in its place;
 * a change of session (signing in, a refreshed token) tries again.
 */
export function StorageImage({
  src,
  alt,
  className,
  ...rest
}: ImgHTMLAttributes<HTMLImageElement>) {
  const session = useSyncExternalStore(
    subscribeStorageSession,
    storageSessionKey,
  );
  const [shown, setShown] = useState<{ src: string; url: string } | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    setFailed(null);
    if (!src) return;
    resolveStorageUrl(src).then(
      (url) => alive && setShown({ src, url }),
      () => alive && setFailed(src),
    );
    return () => {
      alive = false;
    };
  }, [src, session]);
  if (!src) return null;
  // The image resolved for another src is never shown for this one.
  const url = shown?.src === src ? shown.url : null;
  if (!url || failed === src)
    return (
      <span
        {...(alt
          ? { role: "img", "aria-label": alt }
          : { "aria-hidden": true })}
        data-testid="storage-image-placeholder"
        data-state={failed === src ? "unavailable" : "loading"}
        className={`inline-flex items-center justify-center bg-muted text-muted-foreground ${className ?? ""}`}
      >
        {failed === src && <ImageOff className="h-1/2 max-h-6 w-1/2 max-w-6" />}
      </span>
    );
  return (
    <img
      {...rest}
      className={className}
      src={url}
      alt={alt ?? ""}
      onError={() => setFailed(src)}
    />
  );
}
