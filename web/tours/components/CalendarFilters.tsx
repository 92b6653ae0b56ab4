import { useState } from "react";
import { Popover, PopoverContent, PopoverTrigger } from "../../kit";
import { COLOUR_HEX, DAY_TYPES } from "../calendarEntries";

/** The calendar's filters: each artist's chip (colour and shown/hidden), the day types, the search. */
export function CalendarFilters({
  artistList,
  colours,
  hidden,
  onChooseColour,
  onToggleArtist,
  types,
  setTypes,
  search,
  setSearch,
}: {
  artistList: { id: string; name: string }[];
  colours: Record<string, string>;
  hidden: Set<string>;
  onChooseColour: (artistId: string, colour: string) => void;
  onToggleArtist: (artistId: string) => void;
  types: Set<string>;
  setTypes: (types: Set<string>) => void;
  search: string;
  setSearch: (search: string) => void;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      {artistList.length > 1 &&
        artistList.map((a) => (
          <span
            key={a.id}
            data-testid="artist-chip"
            className={`flex items-center gap-1 rounded-full border px-2 py-0.5 ${hidden.has(a.id) ? "opacity-40" : ""}`}
          >
            <ColourPicker
              name={a.name}
              colour={colours[a.id]!}
              onChoose={(c) => onChooseColour(a.id, c)}
            />
            <button
              type="button"
              title={
                hidden.has(a.id) ? "Show on calendar" : "Hide from calendar"
              }
              onClick={() => onToggleArtist(a.id)}
            >
              {a.name}
            </button>
          </span>
        ))}
      {[
        ["", "All"] as const,
        ...DAY_TYPES.map(([k, , chip]) => [k, chip] as const),
      ].map(([key, label]) => (
        <button
          key={label}
          type="button"
          aria-pressed={key ? types.has(key) : types.size === 0}
          className={`rounded-full border px-2 py-0.5 ${(key ? types.has(key) : types.size === 0) ? "bg-purple-600 text-white" : ""}`}
          onClick={() => {
            if (!key) return setTypes(new Set());
            const next = new Set(types);
            if (next.has(key)) next.delete(key);
            else next.add(key);
            setTypes(next);
          }}
        >
          {label}
        </button>
      ))}
      <input
        className="rounded border px-2 py-0.5 text-black"
        placeholder="Search venue, city, artist…"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {search && (
        <button
          type="button"
          aria-label="Clear search"
          onClick={() => setSearch("")}
        >
          ×
        </button>
      )}
    </div>
  );
}

/** The picker's order runs round the colour wheel, unlike the order colours are handed out. */
const PICKER_ORDER = [
  "red",
  "rose",
  "pink",
  "fuchsia",
  "purple",
  "violet",
  "indigo",
  "blue",
  "sky",
  "cyan",
  "teal",
  "emerald",
  "lime",
  "yellow",
  "amber",
  "orange",
] as const;

function ColourPicker({
  name,
  colour,
  onChoose,
}: {
  name: string;
  colour: string;
  onChoose: (colour: string) => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button
          type="button"
          title="Change colour"
          aria-label={`Change colour for ${name}`}
          data-colour={colour}
          className="h-3 w-3 rounded-full"
          style={{ background: COLOUR_HEX[colour] }}
        />
      </PopoverTrigger>
      <PopoverContent className="grid w-auto grid-cols-8 gap-1 p-2">
        {PICKER_ORDER.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={c === colour}
            className={`h-6 w-6 rounded-full ${c === colour ? "ring-2 ring-offset-1" : ""}`}
            style={{ background: COLOUR_HEX[c] }}
            onClick={() => {
              onChoose(c);
              setOpen(false);
            }}
          />
        ))}
      </PopoverContent>
    </Popover>
  );
}
