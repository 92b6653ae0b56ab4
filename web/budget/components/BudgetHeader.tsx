// The budget page's header: back, the tour's name, the guaranteed and actual profit or loss (or
// the expected-income editor in their place), and the routing strip it opens.
import { ArrowLeft, Pencil } from "lucide-react";
import { useState } from "react";
import { Button } from "../../kit";
import { formatGbp } from "../../money";
import { type Row, useTourList } from "../data";
import type { BudgetSummary } from "../summary";
import { ExpectedIncomeEditor } from "./ExpectedIncomeEditor";
import { RoutingStrip } from "./RoutingStrip";

function ProfitFigure({
  label,
  value,
  short,
}: {
  label: string;
  value: number;
  short: string;
}) {
  return (
    <div>
      <span className="hidden sm:inline">{label}</span>
      <span className="sm:hidden">{short}</span>{" "}
      <strong
        data-testid={`header-${short.toLowerCase()}`}
        className={value >= 0 ? "text-green-600" : "text-red-600"}
      >
        {formatGbp(value)}
      </strong>
    </div>
  );
}

export function BudgetHeader({
  tourId,
  tour,
  summary,
  incomes,
  canEdit,
  onBack,
}: {
  tourId: string;
  tour: Row;
  summary: BudgetSummary;
  /** The scenario's incomes, shown on the routing strip. */
  incomes: Row[];
  canEdit: boolean;
  onBack: () => void;
}) {
  const [editingIncome, setEditingIncome] = useState(false);
  const [routingOpen, setRoutingOpen] = useState(false);
  const tourDates = useTourList("venues", "QuelvarTourDate", tourId);
  return (
    <>
      <header className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Button
            variant="ghost"
            size="sm"
            title="Back"
            onClick={() => onBack()}
          >
            <ArrowLeft className="h-4 w-4" />
          </Button>
          <h1 className="text-xl font-semibold">
            {String(tour.name ?? "")} - Budget
          </h1>
        </div>
        {editingIncome && canEdit ? (
          <ExpectedIncomeEditor
            tour={tour}
            onClose={() => setEditingIncome(false)}
          />
        ) : (
          <div className="flex items-center gap-4">
            <ProfitFigure
              label="Guaranteed P/L:"
              short="P/L"
              value={summary.guaranteed.net}
            />
            <ProfitFigure
              label="Actual P/L:"
              short="Actual"
              value={summary.actual.net}
            />
            {canEdit && (
              <Button
                size="sm"
                variant="ghost"
                title="Edit expected income"
                onClick={() => setEditingIncome(true)}
              >
                <Pencil className="h-4 w-4" />
              </Button>
            )}
            <Button
              size="sm"
              variant={routingOpen ? "secondary" : "ghost"}
              aria-pressed={routingOpen}
              onClick={() => setRoutingOpen((o) => !o)}
            >
              Routing
            </Button>
          </div>
        )}
      </header>
      {routingOpen && (
        <RoutingStrip
          tour={tour}
          tourDates={tourDates.data ?? []}
          incomes={incomes}
          canEdit={canEdit}
        />
      )}
    </>
  );
}
