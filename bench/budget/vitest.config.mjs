// Runs the budget totals benchmark with the front end's packages:
// `cd web && npx vitest run --config ../bench/budget/vitest.config.mjs`.
export default {
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["*.bench.test.ts"],
    testTimeout: 300_000,
  },
};
