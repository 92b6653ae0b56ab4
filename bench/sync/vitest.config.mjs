// Runs the sync benchmark with the front end's packages: `cd web && npx vitest run --config ../bench/sync/vitest.config.mjs`.
export default {
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["*.bench.test.ts"],
    globals: true,
    environment: "jsdom",
    testTimeout: 900_000,
    hookTimeout: 900_000,
  },
};
