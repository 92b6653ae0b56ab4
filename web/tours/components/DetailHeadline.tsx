import { COUNTRIES } from "../../kit";
import { formatGbp } from "../../money";
import type { detailFigures } from "../tourDetail";
import {
  profitLabel,
  TOUR_STATUSES,
  tourStatusLabel,
  type TourRow,
} from "../tourLists";

// Tour detail offers every status but "Archived", which the tours lists set.
const NO_DEFAULT = "none";
const STATUSES = TOUR_STATUSES.filter(([v]) => v !== "archived");

/** The tour's status and home country, chosen by an editor; the status alone otherwise. */
export function TourStatusFields({
  tour,
  canEdit,
  onUpdate,
}: {
  tour: TourRow;
  canEdit: boolean;
  onUpdate: (changes: Record<string, unknown>) => Promise<void>;
}) {
  if (!canEdit)
    return (
      <span className="rounded bg-slate-200 px-2 py-1 text-xs">
        {tourStatusLabel(tour.status)}
      </span>
    );
  return (
    <>
      <select
        aria-label="Status"
        className="h-9 rounded border px-2 text-sm"
        value={String(tour.status ?? "planning")}
        onChange={(e) => void onUpdate({ status: e.target.value })}
      >
        {STATUSES.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
      <select
        aria-label="Home country"
        title="Home country — default country for new dates and venues on this tour"
        className="h-9 rounded border px-2 text-sm"
        value={String(tour.home_country ?? "")}
        onChange={(e) =>
          void onUpdate({
            home_country: e.target.value === NO_DEFAULT ? null : e.target.value,
          })
        }
      >
        {/* Shown while the tour has no home country; never chosen itself. */}
        <option value="" disabled hidden>
          Home country…
        </option>
        <option value={NO_DEFAULT}>No default</option>
        {COUNTRIES.map((c) => (
          <option key={c.code} value={c.code}>
            {c.name}
          </option>
        ))}
      </select>
    </>
  );
}

function Box({
  label,
  value,
  tone,
}: {
  label: string;
  value: string;
  tone?: string;
}) {
  return (
    <div
      className="rounded-lg border bg-card p-3 text-card-foreground"
      data-testid="figure-box"
    >
      <p className="text-xs text-slate-500">{label}</p>
      <p className={`text-lg font-semibold ${tone ?? ""}`}>{value}</p>
    </div>
  );
}

const tone = (v: number) => (v < 0 ? "text-red-600" : "text-green-600");

/** The tour's headline figures: income, tax, net, expenses and the live and projected profit. */
export function DetailFigures({
  figures: f,
}: {
  figures: ReturnType<typeof detailFigures>;
}) {
  return (
    <div className="grid grid-cols-2 gap-3 md:grid-cols-3 lg:grid-cols-6">
      <Box label="Gross Income (GBP)" value={formatGbp(f.gross)} />
      <Box label="Tax Withheld" value={formatGbp(f.tax)} />
      <Box label="Net Income" value={formatGbp(f.net)} />
      <Box label="Expenses" value={formatGbp(f.spent)} />
      <Box
        label={profitLabel("Live", f.live).replace(/ £.*/, "")}
        value={formatGbp(Math.abs(f.live))}
        tone={tone(f.live)}
      />
      <Box
        label={profitLabel("Projected", f.projected).replace(/ £.*/, "")}
        value={formatGbp(Math.abs(f.projected))}
        tone={tone(f.projected)}
      />
    </div>
  );
}
