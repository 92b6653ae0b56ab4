// Runs the sync soak with the front end's packages: `cd web && npx vitest run --config ../tests/soak/vitest.config.mjs`.
export default {
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["*.soak.test.ts"],
    environment: "jsdom",
    testTimeout: 3_600_000,
    hookTimeout: 600_000,
  },
};
