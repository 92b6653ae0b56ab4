// Signed addresses for the receipts and settlement documents a budget document links to. A
// stored file of our backend is signed for 21 days; an outside address is linked as stored; a
// file that cannot be signed is left out (its cell prints "-") and the document is still made.
import { createLogger } from "../../data/logger";

const log = createLogger("budgetReports");

export const DOCUMENT_LINK_SECONDS = 1_814_400;

export type Signer = (url: string, seconds: number) => Promise<string>;

export async function signDocumentLinks(
  urls: Iterable<unknown>,
  sign: Signer,
  opts: {
    signal?: AbortSignal;
    onProgress?: (done: number, total: number) => void;
  } = {},
): Promise<Map<string, string>> {
  const unique = [
    ...new Set(
      [...urls].filter((u): u is string => typeof u === "string" && u !== ""),
    ),
  ];
  const out = new Map<string, string>();
  let done = 0;
  // A few at a time: a long expense list should not open hundreds of requests at once.
  const queue = [...unique];
  const worker = async () => {
    for (let url = queue.shift(); url !== undefined; url = queue.shift()) {
      if (opts.signal?.aborted) return;
      try {
        out.set(url, await sign(url, DOCUMENT_LINK_SECONDS));
      } catch (e) {
        if (
          /^https?:\/\//.test(url) &&
          e instanceof Error &&
          e.message === "Unrecognised file URL format"
        )
          out.set(url, url);
        else log.warn("could not sign a document link", e);
      }
      opts.onProgress?.(++done, unique.length);
    }
  };
  await Promise.all(Array.from({ length: Math.min(6, unique.length) }, worker));
  return out;
}
