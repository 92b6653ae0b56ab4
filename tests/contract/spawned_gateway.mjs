// Running another gateway program beside the backend's own, as behind a load balancer.
import { createServer } from "node:net";
import { once } from "node:events";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { within } from "../timeScale.mjs";

export const gatewayBin =
  process.env.QUELVAR_GATEWAY_BIN ??
  resolve(
    fileURLToPath(new URL("../..", import.meta.url)),
    process.env.BUILD ?? "build",
    "backend/server/quelvar-gateway",
  );

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

// Resolves with check()'s first truthy value, asking again every 50 ms for up to `ms` (scaled).
export async function until(check, ms, what) {
  const end = Date.now() + within(ms);
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
