// A second gateway in front of the same local backend whose AI provider is a fake served by the
// test itself, for pages that ask the model through `invoke-ai`.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createServer } from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { skipWithoutBackend } from "./backend-session.mjs";

const repo = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../..",
);
const gatewayBin =
  process.env.QUELVAR_GATEWAY_BIN ??
  path.join(
    repo,
    process.env.BUILD ?? "build",
    "backend/server/quelvar-gateway",
  );
const VAR = process.env.QUELVAR_VAR ?? path.join(repo, "var");
export const skipWithoutGateway =
  skipWithoutBackend ||
  (!fs.existsSync(gatewayBin) && `no gateway binary at ${gatewayBin}`);

/** An OpenAI-style chat-completions fake: answers `reply()` and keeps what it was sent. */
export async function fakeModel(reply) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      requests.push(JSON.parse(body));
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          choices: [
            {
              message: { role: "assistant", content: JSON.stringify(reply()) },
            },
          ],
        }),
      );
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    server,
    requests,
    url: `http://127.0.0.1:${server.address().port}/v1`,
  };
}

/**
 * A second gateway over the same database whose AI provider is `aiBaseUrl`; `settings` adds
 * further backend.env lines (other outside services pointed at the test's own fakes).
 */
export async function startGateway(aiBaseUrl, settings = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "assistant-gateway-"));
  const envFile = path.join(dir, "backend.env");
  const extra = Object.entries(settings)
    .map(([k, v]) => `${k}=${v}\n`)
    .join("");
  fs.writeFileSync(
    envFile,
    `${fs.readFileSync(path.join(VAR, "backend.env"), "utf8")}\nAI_BASE_URL=${aiBaseUrl}\nAI_MODEL=fake-model\n${extra}`,
    { mode: 0o600 },
  );
  const probe = createServer();
  await new Promise((r) => probe.listen(0, "127.0.0.1", r));
  const port = probe.address().port;
  await new Promise((r) => probe.close(r));
  const child = spawn(gatewayBin, ["--env", envFile], {
    env: {
      ...process.env,
      QUELVAR_GATEWAY_PORT: String(port),
      QUELVAR_VAR: VAR,
    },
    stdio: "ignore",
  });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await fetch(`${url}/auth/v1/health`)).status < 500)
        return { child, url, dir };
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill();
  throw new Error("second gateway did not start");
}
