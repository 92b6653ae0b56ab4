import { createLogger } from "../data/logger";

/** Identity's logger: lines keep their bracketed tags ("[Auth]", "[permissions]", …). */
export const logger = createLogger("Identity");

export { messageOf } from "../data/logger";
