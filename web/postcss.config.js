import path from "node:path";
import { fileURLToPath } from "node:url";

// Named explicitly so builds started from any folder (tests, benchmarks) find it.
const config = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "tailwind.config.js",
);

export default {
  plugins: {
    tailwindcss: { config },
    autoprefixer: {},
  },
};
