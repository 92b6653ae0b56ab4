/** The page's one update flow, wired to the host's updater and process services. */
import { HostProcess, HostUpdater, isDesktopHost } from "../../data/host";
import { createLogger } from "../../data/logger";
import { createUpdateFlow } from "./updateFlow";

const logger = createLogger("Updater");

export const updateFlow = createUpdateFlow({
  isDesktop: isDesktopHost,
  check: HostUpdater.check,
  relaunch: HostProcess.relaunch,
  log: (message, detail) => logger.error(message, detail),
  setTimer: (fn, ms) => setTimeout(fn, ms),
});
