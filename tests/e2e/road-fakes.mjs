// Local stand-ins for the outside services of the on-the-road pages, shared by the browser and
// desktop tests: an OpenAI-style chat model that answers queued receipt readings, a latest-rate
// service with fixed rates, and a second gateway on the same database whose AI provider is the
// fake model.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);

function listen(server) {
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server.address().port)),
  );
}

/**
 * A chat-completions model: each request takes the next queued answer (an object, sent as the
 * message's JSON text) and is kept in `requests`. With nothing queued it answers 500.
 */
export async function startFakeModel() {
  const answers = [];
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      requests.push(JSON.parse(body || "{}"));
      const next = answers.shift();
      res.writeHead(next ? 200 : 500, { "content-type": "application/json" });
      res.end(
        JSON.stringify(
          next
            ? {
                choices: [
                  {
                    message: {
                      role: "assistant",
                      content: "```json\n" + JSON.stringify(next) + "\n```",
                    },
                  },
                ],
              }
            : { error: { message: "no answer queued" } },
        ),
      );
    });
  });
  const port = await listen(server);
  return {
    url: `http://127.0.0.1:${port}/v1`,
    answers,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}

/** GET /v4/latest/{FROM} with `rates` (units of each currency per one FROM); 404 otherwise. */
export async function startRateService(latest) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const from = decodeURIComponent(
      new URL(req.url, "http://x").pathname.split("/v4/latest/")[1] ?? "",
    );
    asked.push(from);
    const rates = latest[from];
    res.writeHead(rates ? 200 : 404, {
      "Content-Type": "application/json",
      "Access-Control-Allow-Origin": "*",
    });
    res.end(
      JSON.stringify(
        rates ? { result: "success", rates } : { result: "error" },
      ),
    );
  });
  const port = await listen(server);
  return {
    url: `http://127.0.0.1:${port}`,
    asked,
    close: () => new Promise((r) => server.close(r)),
  };
}

/**
 * A second gateway on the same database and stored files whose AI provider is `aiBaseUrl`;
 * `extra` adds further settings (name -> value), such as other providers' addresses.
 */
export async function startGatewayWithAi(aiBaseUrl, extra = {}) {
  const bin =
    process.env.QUELVAR_GATEWAY_BIN ??
    path.join(
      repo,
      process.env.BUILD ?? "build",
      "backend/server/quelvar-gateway",
    );
  const varDir = process.env.QUELVAR_VAR ?? path.join(repo, "var");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "road-gateway-"));
  const envFile = path.join(dir, "backend.env");
  fs.writeFileSync(
    envFile,
    `${fs.readFileSync(path.join(varDir, "backend.env"), "utf8")}\nAI_BASE_URL=${aiBaseUrl}\nAI_MODEL=fake-model\n${Object.entries(
      extra,
    )
      .map(([k, v]) => `${k}=${v}\n`)
      .join("")}`,
    { mode: 0o600 },
  );
  const probe = http.createServer();
  const port = await listen(probe);
  await new Promise((r) => probe.close(r));
  const child = spawn(bin, ["--env", envFile], {
    env: {
      ...process.env,
      QUELVAR_GATEWAY_PORT: String(port),
      QUELVAR_VAR: varDir,
    },
    stdio: "ignore",
  });
  const url = `http://127.0.0.1:${port}`;
  const stop = async () => {
    child.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await fetch(`${url}/auth/v1/health`)).status < 500)
        return { url, stop };
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  await stop();
  throw new Error("second gateway did not start");
}

/** A small valid PNG (16 × 16, red), as a receipt photo. */
export const RECEIPT_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAF0lEQVR4nGP4z8BAEiJN9aiGUQ1DSgMAkPn/Afnh+ngAAAAASUVORK5CYII=",
  "base64",
);
