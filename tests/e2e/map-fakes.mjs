// Local stand-ins for the map services the pages ask directly: a tile server (GET
// /tiles/{z}/{x}/{y}.png, a small PNG), a place search speaking OpenStreetMap's search API
// (GET /search?q=&format=json&limit=1, answering from `places`: query -> [lat, lng]) and a
// road router speaking the OSRM route protocol (GET /route/v1/driving/..., answering from
// `routes`: "lng,lat;lng,lat" -> metres). Every request is recorded.
import http from "node:http";
import { RECEIPT_PNG } from "./road-fakes.mjs";

export async function startMapServices({ places = {}, routes = {} } = {}) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    asked.push({
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
    });
    const json = (status, body) => {
      res.writeHead(status, {
        "content-type": "application/json",
        "access-control-allow-origin": "*",
      });
      res.end(JSON.stringify(body));
    };
    if (url.pathname.startsWith("/tiles/")) {
      res.writeHead(200, {
        "content-type": "image/png",
        "access-control-allow-origin": "*",
      });
      res.end(RECEIPT_PNG);
    } else if (url.pathname === "/search") {
      const hit = places[url.searchParams.get("q")];
      json(200, hit ? [{ lat: String(hit[0]), lon: String(hit[1]) }] : []);
    } else if (url.pathname.startsWith("/route/v1/driving/")) {
      const pair = decodeURIComponent(
        url.pathname.slice("/route/v1/driving/".length),
      );
      const metres = routes[pair];
      if (metres === undefined)
        return json(200, { code: "NoRoute", routes: [] });
      const ends = pair.split(";").map((p) => p.split(",").map(Number));
      json(200, {
        code: "Ok",
        routes: [
          {
            distance: metres,
            geometry: { type: "LineString", coordinates: ends },
          },
        ],
      });
    } else json(404, { error: "unknown" });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    asked,
    /** Tiles asked since `from` (an index into `asked`), as [z, x, y]. */
    tiles: (from = 0) =>
      asked
        .slice(from)
        .filter((a) => a.path.startsWith("/tiles/"))
        .map((a) => a.path.slice(7, -4).split("/").map(Number)),
    settings: {
      VITE_GEOCODER_URL: url,
      VITE_MAP_TILES_URL: `${url}/tiles/{z}/{x}/{y}.png?key={apiKey}`,
      VITE_ROUTING_URL: url,
    },
    close: () => new Promise((r) => server.close(r)),
  };
}
