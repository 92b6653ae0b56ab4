/**
 * Runs before every test file. Work a module starts on import (the local store opening, the
 * offline sign-in check) may still log after a file's last test. Vitest carries console lines
 * to its main process over a channel it closes when the file ends, and counts a line still on
 * its way then as an error of the whole run. Once a file's tests are over, lines go straight to
 * the process's own output instead, which stays open until the worker exits.
 */
import { afterAll } from "vitest";
import { lineText, setLogSink } from "../logger";

afterAll(() => {
  setLogSink(({ level, args }) => {
    const stream =
      level === "warn" || level === "error" ? process.stderr : process.stdout;
    stream.write(`${lineText(args)}\n`);
  });
});
