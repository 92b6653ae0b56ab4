// What the budget page shows instead of the budget: no tour in the address, the wait, a tour
// that is not there, and a refusal with what the rights check saw.
import { Loader2 } from "lucide-react";
import type { ReactNode } from "react";
import { Button, navigateToPage } from "../../kit";
import type { Row } from "../data";
import { budgetDebugLines, type BudgetAccess } from "../rights";

function Centered({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

export function NoTourSelected() {
  return (
    <Centered>
      <h2 className="text-xl font-semibold">No Tour Selected</h2>
      <p>
        This page requires a tour. Please open Budgeting from a tour dashboard.
      </p>
      <code className="text-xs">{window.location.href}</code>
      <code className="text-xs">tourId: NULL</code>
      <Button onClick={() => navigateToPage("Index")}>Return to Home</Button>
    </Centered>
  );
}

export function BudgetLoading() {
  return (
    <Centered>
      <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
    </Centered>
  );
}

export function TourNotFound() {
  return (
    <Centered>
      <h2 className="text-xl font-semibold">Tour Not Found</h2>
      <p>
        The tour you're looking for doesn't exist or you don't have access to
        it.
      </p>
      <Button onClick={() => navigateToPage("Index")}>Return to Home</Button>
    </Centered>
  );
}

export function BudgetAccessDenied({
  tourId,
  tour,
  user,
  rights,
  onBack,
}: {
  tourId: string;
  tour: Row;
  user: Parameters<typeof budgetDebugLines>[0]["user"];
  rights: BudgetAccess;
  onBack: () => void;
}) {
  return (
    <Centered>
      <div
        data-testid="budget-debug"
        className="w-full max-w-xl rounded border border-amber-300 bg-amber-50 p-3 text-left font-mono text-xs text-amber-900"
      >
        <div className="font-semibold">Budget Debug:</div>
        {budgetDebugLines({
          url: window.location.href,
          tourId,
          user,
          tour,
          rights,
          facts: rights.facts,
        }).map(([label, value]) => (
          <div key={label} className="break-all">
            {label}: {value}
          </div>
        ))}
      </div>
      <h2 className="text-xl font-semibold">Access Denied</h2>
      <p>You don't have permission to view this budget.</p>
      <p>
        Contact your admin to request access to {String(tour.artist_name ?? "")}
        .
      </p>
      <Button onClick={() => onBack()}>Back to Tour Dashboard</Button>
    </Centered>
  );
}
