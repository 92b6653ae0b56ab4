import { ChevronDown, ChevronRight } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import type { sectionFigures } from "../actuals";
import { formatGbp, formatSectionVariance } from "../../money";

/**
 * One collapsible section of a cost tab: its name with the lines' budgeted and actual sums and
 * the variance; open at first, and each section opens and closes on its own.
 */
export function CostSection({
  name,
  figures,
  extra,
  children,
}: {
  name: string;
  figures: ReturnType<typeof sectionFigures>;
  /** Shown beside the name, outside the toggle (a badge, a delete button). */
  extra?: ReactNode;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(true);
  const bodyId = useId();
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div className="rounded-lg border" data-testid="cost-section">
      <div className="flex items-center gap-2 px-3 py-2">
        <button
          type="button"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setOpen((o) => !o)}
          className="flex min-w-0 flex-1 flex-wrap items-center gap-x-4 gap-y-1 text-left"
        >
          <span className="flex items-center gap-1 font-semibold">
            <Chevron className="h-4 w-4" aria-hidden />
            {name}
          </span>
          <span className="text-sm" data-testid="cost-section-figures">
            <span>Budgeted: {formatGbp(figures.budgeted)}</span>
            {" · "}
            <span>Actual: {formatGbp(figures.actual)}</span>
            {" · "}
            <span
              className={
                figures.variance >= 0 ? "text-green-600" : "text-red-600"
              }
            >
              {formatSectionVariance(figures.variance)}
            </span>
          </span>
        </button>
        {extra}
      </div>
      {open && (
        <div id={bodyId} className="border-t p-3">
          {children}
        </div>
      )}
    </div>
  );
}
