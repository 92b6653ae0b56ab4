// Local stand-ins for the travel services behind the server functions: a flight schedule
// service (GET /flights?flight_number=&date=) and a directions service speaking the Google
// Directions protocol (GET /directions?origin=&destination=&mode=&key=). Each keeps the
// requests it was asked. A place service speaking the Places Text Search protocol answers at
// GET /places?query=&key=; HERE-style geocoding (GET /geocode?q=) from `geocodes` (address ->
// {lat, lng}) and truck routing (GET /routes) where a vehicle 3.8 m or taller is slower; the
// Places Nearby Search protocol at GET /nearby?location=&radius=&type=|keyword=&key=.
import http from "node:http";

/**
 * `flights`: flight number -> answer object; `routes`: "origin|destination|mode" ->
 * {seconds, metres}; `places`: text query -> a Places Text Search result; `nearby`: place type
 * (or keyword) -> Nearby Search results. Unknown flights answer 404, unknown routes and places
 * ZERO_RESULTS.
 */
export async function startTravelServices({
  flights = {},
  routes = {},
  places = {},
  geocodes = {},
  nearby = {},
} = {}) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    const q = Object.fromEntries(url.searchParams);
    asked.push({
      path: url.pathname,
      query: q,
      auth: req.headers.authorization ?? null,
    });
    let status = 200;
    let body;
    if (url.pathname === "/flights") {
      body = flights[q.flight_number];
      if (!body) {
        status = 404;
        body = { message: "unknown flight" };
      }
    } else if (url.pathname === "/directions") {
      const r = routes[`${q.origin}|${q.destination}|${q.mode}`];
      body = r
        ? {
            status: "OK",
            routes: [
              {
                legs: [
                  {
                    duration: { value: r.seconds, text: "" },
                    distance: { value: r.metres, text: "" },
                  },
                ],
              },
            ],
          }
        : { status: "ZERO_RESULTS", routes: [] };
    } else if (url.pathname === "/geocode") {
      const position = geocodes[q.q];
      body = { items: position ? [{ position }] : [] };
    } else if (url.pathname === "/routes") {
      // Taller vehicles take the slower road, as a low bridge would make them.
      const tall = Number(q["vehicle[height]"] ?? 0) >= 380;
      const seconds = tall ? 14_520 : 11_400;
      body = {
        routes: [
          {
            sections: [
              {
                polyline: "BFoz5xJ67i1B1B7PzIhaxL7Y",
                summary: {
                  duration: seconds,
                  length: tall ? 331_000 : 320_000,
                },
                notices: tall
                  ? [
                      {
                        title: "Low bridge avoided",
                        code: "lowBridge",
                        severity: "info",
                      },
                    ]
                  : [],
              },
            ],
          },
        ],
      };
    } else if (url.pathname === "/nearby") {
      const found = nearby[q.type ?? q.keyword] ?? [];
      body = { status: found.length ? "OK" : "ZERO_RESULTS", results: found };
    } else if (url.pathname === "/places") {
      const place = places[q.query];
      body = place
        ? { status: "OK", results: [place] }
        : { status: "ZERO_RESULTS", results: [] };
    } else {
      status = 404;
      body = {};
    }
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(body));
  });
  const port = await new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server.address().port)),
  );
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    settings: {
      FLIGHT_LOOKUP_URL: `${url}/flights`,
      FLIGHT_LOOKUP_KEY: "flight-test-key",
      DIRECTIONS_URL: `${url}/directions`,
      DIRECTIONS_KEY: "directions-test-key",
      PLACES_URL: `${url}/places`,
      PLACES_KEY: "places-test-key",
      NEARBY_PLACES_URL: `${url}/nearby`,
      HERE_ROUTING_URL: `${url}/routes`,
      HERE_GEOCODE_URL: `${url}/geocode`,
      HERE_API_KEY: "here-test-key",
    },
    asked,
    close: () => new Promise((r) => server.close(r)),
  };
}

/**
 * A chat-completions model in structured-output mode: each request takes the next queued answer
 * and gets it back as the message's plain JSON text (no code fence, as a provider answering a
 * json_schema request does). With nothing queued it answers 500. Requests are kept.
 */
export async function startStructuredModel() {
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
                      content: JSON.stringify(next),
                    },
                  },
                ],
              }
            : { error: { message: "no answer queued" } },
        ),
      );
    });
  });
  const port = await new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server.address().port)),
  );
  return {
    url: `http://127.0.0.1:${port}/v1`,
    answers,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}

/**
 * The Open-Meteo services the weather strip asks straight from the page (so answers allow any
 * origin): geocoding at /v1/search from `places` (city -> results), and the forecast and
 * archive at /v1/forecast and /v1/archive from `daily` ("latitude,longitude" -> the answer's
 * `daily` object; unknown points answer an empty `daily`). Requests are kept with their path.
 */
export async function startWeatherServices({ places = {}, daily = {} } = {}) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    const q = Object.fromEntries(url.searchParams);
    asked.push({ path: url.pathname, query: q });
    let body = {};
    if (url.pathname === "/v1/search") body = { results: places[q.name] ?? [] };
    else if (url.pathname === "/v1/forecast" || url.pathname === "/v1/archive")
      body = { daily: daily[`${q.latitude},${q.longitude}`] ?? {} };
    res.writeHead(200, {
      "content-type": "application/json",
      "access-control-allow-origin": "*",
    });
    res.end(JSON.stringify(body));
  });
  const port = await new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server.address().port)),
  );
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    settings: {
      VITE_WEATHER_GEOCODING_URL: url,
      VITE_WEATHER_FORECAST_URL: url,
      VITE_WEATHER_ARCHIVE_URL: url,
    },
    asked,
    close: () => new Promise((r) => server.close(r)),
  };
}
