/** Binds this layer to the page's local store (the `db` facade of the data module). */
import {
  backupBootstrap,
  cacheImage,
  db,
  dbReady,
  ensureDbReady,
  getCachedImage,
  precacheImages,
} from "../data";
import { bindLocalStore } from "./localStore";
import type { LocalDb } from "./types";

bindLocalStore({
  db: db as unknown as LocalDb,
  ensureDbReady,
  dbReady,
  precacheImages: (urls) => precacheImages(urls),
  backupBootstrap: () => backupBootstrap(),
  getCachedImage: (url) => getCachedImage(url),
  cacheImage: (url, blob) => cacheImage(url, blob),
});
