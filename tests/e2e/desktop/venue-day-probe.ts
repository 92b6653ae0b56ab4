/**
 * Test support for the desktop end-to-end suite: the venue-day file opener, run in the real
 * program, as `window.__venueDayProbe`.
 */
import { baseProbe } from "./probe-base";
import {
  openStoredFile,
  RefusedToOpen,
  showInFolder,
} from "../../../web/kit/files/openStoredFile";

const probe = {
  ...baseProbe,
  /** Opens `text` as a stored file named `name` (through a blob URL, as uploads wait). */
  openText: async (name: string, text: string) => {
    const url = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    try {
      await openStoredFile(url, name);
      return { ok: true };
    } catch (e) {
      return {
        ok: false,
        refused: e instanceof RefusedToOpen,
        path: e instanceof RefusedToOpen ? e.path : null,
        error: String((e as Error)?.message ?? e),
      };
    }
  },
  showInFolder: (path: string) => showInFolder(path),
};

(window as unknown as { __venueDayProbe: typeof probe }).__venueDayProbe =
  probe;
