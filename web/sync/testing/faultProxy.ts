/**
 * Test support: an HTTP proxy in front of the local backend that can lose or hold back the
 * backend's answers, as when a timeout or a dropped connection hits after the backend did its
 * work, or hold a request back before it reaches the backend, as a slow network does.
 */
import http from "node:http";
import type { AddressInfo } from "node:net";

export interface SeenRequest {
  method: string;
  /** Path and query, e.g. "/rest/v1/tours?id=eq.…". */
  url: string;
  body: string;
}

type Match = (req: SeenRequest) => boolean;

interface Hold {
  match: Match;
  /** Whether the request itself waits, not only its answer. */
  beforeBackend: boolean;
  /** Resolves when a matching request got its answer from the backend (held from then on). */
  arrived: Promise<void>;
  markArrived: () => void;
  release: () => void;
  released: Promise<void>;
  /** Set when the hold is given up: the held connection is closed without an answer. */
  cut: boolean;
}

export interface HeldAnswer {
  /** Resolves when the backend has answered the matching request (and the answer waits), or
   * for a delayed request, when it reached the proxy. */
  arrived: Promise<void>;
  /** Lets the held answer go to the page. */
  release(): void;
  /** Drops the held connection without an answer (or withdraws the hold if none came). */
  drop(): void;
}

export interface FaultProxy {
  url: string;
  /** Every request seen, in order. */
  seen: SeenRequest[];
  /** The next request matching: forwarded and applied, then its connection dropped unanswered. */
  cutNext(match: Match): void;
  /** The next request matching: forwarded and applied, its answer held until released. */
  holdNext(match: Match): HeldAnswer;
  /** The next request matching: held before it reaches the backend until released. */
  delayNext(match: Match): HeldAnswer;
  /** While down, the gateway is stopped: every connection closes without an answer. */
  setDown(down: boolean): void;
  close(): Promise<void>;
}

const HOP_HEADERS = new Set([
  "host",
  "connection",
  "content-length",
  "transfer-encoding",
  "content-encoding",
  "keep-alive",
]);

export async function startFaultProxy(target: string): Promise<FaultProxy> {
  const cuts: Match[] = [];
  const holds: Hold[] = [];
  const seen: SeenRequest[] = [];
  const sockets = new Set<import("node:net").Socket>();
  let down = false;

  const server = http.createServer(async (req, res) => {
    const chunks: Buffer[] = [];
    for await (const c of req) chunks.push(c as Buffer);
    const body = Buffer.concat(chunks);
    const info: SeenRequest = {
      method: req.method ?? "GET",
      url: req.url ?? "/",
      body: body.toString(),
    };
    if (down) {
      req.socket.destroy();
      return;
    }
    seen.push(info);
    const cutAt = cuts.findIndex((m) => m(info));
    if (cutAt >= 0) cuts.splice(cutAt, 1);
    const holdAt = holds.findIndex((h) => h.match(info));
    const hold = holdAt >= 0 ? holds.splice(holdAt, 1)[0] : undefined;
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) {
      if (!HOP_HEADERS.has(k) && typeof v === "string") headers[k] = v;
    }
    if (hold?.beforeBackend) {
      hold.markArrived();
      await hold.released;
      if (hold.cut) {
        req.socket.destroy();
        return;
      }
    }
    let upstream: Response;
    try {
      upstream = await fetch(target + info.url, {
        method: info.method,
        headers,
        body:
          info.method === "GET" || info.method === "HEAD" ? undefined : body,
      });
    } catch {
      req.socket.destroy();
      return;
    }
    const answer = Buffer.from(await upstream.arrayBuffer());
    if (cutAt >= 0) {
      req.socket.destroy();
      return;
    }
    if (hold && !hold.beforeBackend) {
      hold.markArrived();
      await hold.released;
      if (hold.cut) {
        req.socket.destroy();
        return;
      }
    }
    const out: Record<string, string> = {};
    upstream.headers.forEach((v, k) => {
      if (!HOP_HEADERS.has(k)) out[k] = v;
    });
    res.writeHead(upstream.status, out);
    res.end(answer);
  });
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;

  function hold(match: Match, beforeBackend: boolean): HeldAnswer {
    let markArrived = () => undefined as void;
    let release = () => undefined as void;
    const arrived = new Promise<void>((r) => (markArrived = r));
    const released = new Promise<void>((r) => (release = r));
    const held: Hold = {
      match,
      beforeBackend,
      arrived,
      markArrived,
      release,
      released,
      cut: false,
    };
    holds.push(held);
    return {
      arrived,
      release,
      drop() {
        // A hold no request has reached yet is withdrawn, so it cannot cut a later one.
        const waiting = holds.indexOf(held);
        if (waiting >= 0) holds.splice(waiting, 1);
        held.cut = true;
        release();
      },
    };
  }

  return {
    url: `http://127.0.0.1:${port}`,
    seen,
    cutNext(match) {
      cuts.push(match);
    },
    holdNext: (match) => hold(match, false),
    delayNext: (match) => hold(match, true),
    setDown(value) {
      down = value;
    },
    async close() {
      for (const h of holds) {
        h.cut = true;
        h.release();
      }
      for (const s of sockets) s.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

function pathOf(url: string): string {
  return url.split("?")[0] ?? url;
}

/** A request writing to one table (insert, update or delete), optionally of one record. */
export function writeTo(table: string, id?: string): Match {
  return (r) =>
    r.method !== "GET" &&
    r.method !== "HEAD" &&
    pathOf(r.url) === `/rest/v1/${table}` &&
    (id === undefined || r.url.includes(`id=eq.${id}`) || r.body.includes(id));
}

/** A read of one table's rows. */
export function readOf(
  table: string,
  extra: (url: string) => boolean = () => true,
): Match {
  return (r) =>
    r.method === "GET" && pathOf(r.url) === `/rest/v1/${table}` && extra(r.url);
}
