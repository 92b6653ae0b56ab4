import { formatBritish, parseAmount } from "../../venueDeal";

export interface CrewOption {
  id: string;
  crew_name?: string | null;
  role?: string | null;
  show_day_rate?: number | string | null;
  travel_day_rate?: number | string | null;
  per_diem_rate?: number | string | null;
}

const gbp = (v: unknown) => `£${formatBritish(parseAmount(v), 2)}`;

/** Checkboxes of the artist's crew to budget on the new tour. */
export function CrewPicker({
  crew,
  selected,
  onChange,
}: {
  crew: CrewOption[];
  selected: string[];
  onChange(ids: string[]): void;
}) {
  if (crew.length === 0) return null;
  const toggle = (id: string, on: boolean) =>
    onChange(
      on
        ? [...selected.filter((s) => s !== id), id]
        : selected.filter((s) => s !== id),
    );
  return (
    <section className="space-y-2">
      <h3 className="font-semibold">Select Crew for Tour (optional)</h3>
      {crew.map((m) => (
        <label
          key={m.id}
          className="flex items-start gap-2 rounded-md border p-2 text-sm"
        >
          <input
            type="checkbox"
            className="mt-1"
            checked={selected.includes(m.id)}
            onChange={(e) => toggle(m.id, e.target.checked)}
            aria-label={m.crew_name ?? m.id}
          />
          <span>
            <span className="font-medium">{m.crew_name}</span>
            {m.role && (
              <span className="text-muted-foreground"> — {m.role}</span>
            )}
            <span className="block text-xs text-muted-foreground">
              Show: {gbp(m.show_day_rate)} | Travel: {gbp(m.travel_day_rate)} |
              Per Diem: {gbp(m.per_diem_rate)}
            </span>
          </span>
        </label>
      ))}
    </section>
  );
}
