import { useEffect, useRef, useState } from "react";
import { COUNTRIES, Input } from "../../kit";
import {
  searchCities,
  type CitySuggestion,
  loadCities,
  type CityData,
} from "../../places";

const matchCountry = (value: string) => {
  const v = value.trim().toLowerCase();
  return (
    COUNTRIES.find(
      (c) => c.code.toLowerCase() === v || c.name.toLowerCase() === v,
    )?.code ?? ""
  );
};

/** The date's city with suggestions from the world-cities data, and its country. */
export function CityCountryEditor({
  city,
  country,
  onSave,
}: {
  city: string;
  country: string;
  onSave: (patch: { city?: string; country?: string }) => void;
}) {
  const [text, setText] = useState(city);
  const [code, setCode] = useState(() => matchCountry(country));
  const [data, setData] = useState<CityData | null>(null);
  const [open, setOpen] = useState(false);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => setText(city), [city]);
  useEffect(() => setCode(matchCountry(country)), [country]);
  useEffect(() => {
    if (text.trim().length >= 2 && !data) void loadCities().then(setData);
  }, [text, data]);
  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => {
      document.removeEventListener("mousedown", outside);
      if (pending.current) clearTimeout(pending.current);
    };
  }, []);
  const suggestions: CitySuggestion[] =
    open && data ? searchCities(data.cityMapping, text) : [];

  const pick = (s: CitySuggestion) => {
    if (pending.current) clearTimeout(pending.current);
    const known = COUNTRIES.some((c) => c.code === s.iso2);
    const next = known ? s.iso2 : code;
    setText(s.name);
    setCode(next);
    setOpen(false);
    if (s.name !== city || next !== matchCountry(country))
      onSave({ city: s.name, country: next });
  };
  return (
    <div ref={box} className="relative flex gap-2">
      <div className="relative flex-1">
        <Input
          aria-label="City"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
          onBlur={() => {
            pending.current = setTimeout(() => {
              if (text.trim() !== city) onSave({ city: text.trim() });
            }, 150);
          }}
        />
        {suggestions.length > 0 && (
          <ul
            role="listbox"
            aria-label="City suggestions"
            className="absolute z-20 mt-1 w-full rounded border bg-popover text-popover-foreground shadow"
          >
            {suggestions.map((s) => (
              <li
                key={`${s.name}|${s.iso2}`}
                role="option"
                aria-selected={false}
                className="cursor-pointer px-2 py-1 text-sm hover:bg-orange-100"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => pick(s)}
              >
                {s.name}, {s.iso2 || s.country}
              </li>
            ))}
          </ul>
        )}
      </div>
      <select
        aria-label="Country"
        className="rounded border bg-background p-1 text-sm text-foreground"
        value={code}
        onChange={(e) => {
          setCode(e.target.value);
          if (e.target.value !== matchCountry(country))
            onSave({ country: e.target.value });
        }}
      >
        <option value="">Country…</option>
        {COUNTRIES.map((c) => (
          <option key={c.code} value={c.code}>
            {c.name}
          </option>
        ))}
      </select>
    </div>
  );
}
