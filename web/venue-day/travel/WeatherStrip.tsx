// The weather of the show's two days (the day before and the show day) in the date's city. The
// last answer for the city and date is kept, so without a network the strip still shows it,
// saying when it was fetched.
import { useEffect, useState } from "react";
import {
  Cloud,
  CloudDrizzle,
  CloudFog,
  CloudLightning,
  CloudRain,
  CloudSnow,
  Sun,
} from "lucide-react";
import type { DayContext } from "../dayContext";
import {
  clock,
  fetchWeather,
  rememberWeather,
  rememberedWeather,
  tbcText,
  wmoLabel,
  type Weather,
} from "./nearby";

const ICONS: Record<string, typeof Sun> = {
  Clear: Sun,
  "Partly cloudy": Cloud,
  Fog: CloudFog,
  Drizzle: CloudDrizzle,
  Rain: CloudRain,
  Showers: CloudRain,
  Snow: CloudSnow,
  "Snow showers": CloudSnow,
  Thunderstorm: CloudLightning,
  Unknown: Cloud,
};

const degrees = (v: number | null) => (v === null ? "—" : Math.round(v));
const weekday = (date: string) =>
  new Date(`${date}T12:00:00`)
    .toLocaleDateString("en-GB", { weekday: "short" })
    .toUpperCase();
const fetchedWhen = (iso: string) =>
  iso.slice(0, 16).replace("T", " ") + " UTC";

type State =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "shown"; weather: Weather; stale: boolean };

export function WeatherStrip({
  ctx,
  fetcher,
}: {
  ctx: DayContext | null;
  /** The network call; a test may pass its own. */
  fetcher?: typeof fetch;
}) {
  const raw = ctx?.date.raw;
  const id = ctx?.date.id ?? "";
  const date = String(raw?.date ?? "");
  const city = String(raw?.city ?? "");
  const country = String(raw?.country ?? "");
  const [state, setState] = useState<State>({ kind: "loading" });

  useEffect(() => {
    if (!id || !date || tbcText(city)) return;
    let current = true;
    setState({ kind: "loading" });
    fetchWeather(city, country, date, fetcher ?? fetch)
      .then((weather) => {
        rememberWeather(city, country, date, weather);
        if (current) setState({ kind: "shown", weather, stale: false });
      })
      .catch((e: unknown) => {
        if (!current) return;
        const kept = rememberedWeather(city, country, date);
        // A network failure falls back to the last answer; a plain "no such place" does not.
        if (kept && e instanceof TypeError)
          setState({ kind: "shown", weather: kept, stale: true });
        else
          setState({
            kind: "error",
            message:
              e instanceof Error && e.message
                ? e.message
                : "Weather unavailable",
          });
      });
    return () => {
      current = false;
    };
  }, [id, date, city, country, fetcher]);

  if (!ctx) return <p className="text-sm">No venue selected.</p>;
  if (!date || tbcText(city))
    return <p className="text-sm">Add a city and date to see the weather.</p>;
  if (state.kind === "loading")
    return <p className="text-sm text-slate-500">Loading weather…</p>;
  if (state.kind === "error")
    return (
      <p className="text-sm" role="status">
        {state.message}
      </p>
    );
  const { weather, stale } = state;
  return (
    <section aria-label="Weather" className="space-y-2 text-sm">
      <div className="font-medium">
        {weather.place}
        {weather.country && ` · ${weather.country}`}
      </div>
      {stale && (
        <p role="status" className="text-xs text-amber-600">
          Offline — showing the weather fetched {fetchedWhen(weather.fetchedAt)}
          ; it may be out of date.
        </p>
      )}
      <div className="grid grid-cols-2 gap-2">
        {weather.days.map((d) => {
          const label = wmoLabel(d.code);
          const Icon = ICONS[label] ?? Cloud;
          return (
            <div
              key={d.date}
              data-testid="weather-day"
              className="rounded border p-2"
            >
              <div className="text-xs font-semibold">{weekday(d.date)}</div>
              <div className="flex items-center gap-1">
                <Icon className="h-4 w-4" aria-hidden />
                {label}
              </div>
              <div>
                {degrees(d.max)}° / {degrees(d.min)}°C
              </div>
              <div>{d.precipitation ?? "—"}%</div>
              <div>{d.wind === null ? "—" : Math.round(d.wind)} km/h</div>
              <div>
                ↑ {clock(d.sunrise)} ↓ {clock(d.sunset)}
              </div>
            </div>
          );
        })}
      </div>
    </section>
  );
}
