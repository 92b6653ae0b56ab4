import { defineConfig, loadEnv } from "vite";
import react from "@vitejs/plugin-react";
import path from "node:path";

// Build-time settings (backend address, anonymous key, service addresses) come from
// VITE_* variables that setup writes into ../var/web.env.
export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, path.resolve(__dirname, "../var"), "VITE_");
  return {
    root: __dirname,
    base: "/",
    envDir: path.resolve(__dirname, "../var"),
    plugins: [react()],
    define: Object.fromEntries(
      Object.entries(env).map(([k, v]) => [`import.meta.env.${k}`, JSON.stringify(v)]),
    ),
    build: { outDir: "dist", emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
    server: { port: 5173, strictPort: true },
    test: {
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**"],
      environment: "node",
    },
  };
});
