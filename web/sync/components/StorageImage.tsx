import { useEffect, useState, type ImgHTMLAttributes } from "react";
import { resolveStorageUrl } from "../storageUrls";

/** An image whose stored-file `src` is resolved (cache, download or signed URL) first. */
export function StorageImage({
  src,
  alt,
  ...rest
}: ImgHTMLAttributes<HTMLImageElement>) {
  const [resolved, setResolved] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let alive = true;
    setFailed(false);
    setResolved(null);
    if (!src) return;
    resolveStorageUrl(src).then(
      (url) => alive && setResolved(url),
      () => alive && setFailed(true),
    );
    return () => {
      alive = false;
    };
  }, [src]);
  if (!src || !resolved || failed) return null;
  return (
    <img
      {...rest}
      src={resolved}
      alt={alt ?? ""}
      onError={() => setFailed(true)}
    />
  );
}
