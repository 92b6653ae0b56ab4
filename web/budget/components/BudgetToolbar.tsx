// The budget page's toolbar: adding an expense or a category, the templates, the version history
// (each dialog with the button that opens it) and the scenario choice.
import { FolderPlus, History, LayoutTemplate, Receipt } from "lucide-react";
import { useState } from "react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../../kit";
import type { Row } from "../data";
import { CustomCategoryDialog } from "./CustomCategoryDialog";
import { ScenarioSelector } from "./ScenarioSelector";
import { ApplyTemplateDialog, ManageTemplatesDialog } from "./TemplateDialogs";
import { VersionHistoryDialog } from "./VersionHistoryDialog";

export function BudgetToolbar({
  tourId,
  tour,
  scenarioId,
  onScenarioChange,
  canEdit,
  existingItemCount,
  customCategories,
  onAddExpense,
}: {
  tourId: string;
  tour: Row;
  scenarioId: string | null;
  onScenarioChange: (id: string | null) => void;
  canEdit: boolean;
  /** How many lines the scenario holds, which applying a template adds to. */
  existingItemCount: number;
  customCategories: Row[];
  onAddExpense: () => void;
}) {
  const [historyOpen, setHistoryOpen] = useState(false);
  const [applyOpen, setApplyOpen] = useState(false);
  const [manageOpen, setManageOpen] = useState(false);
  const [categoryOpen, setCategoryOpen] = useState(false);
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        {canEdit && (
          <>
            <Button variant="outline" size="sm" onClick={onAddExpense}>
              <Receipt className="h-4 w-4" /> Add Expense
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setCategoryOpen(true)}
            >
              <FolderPlus className="h-4 w-4" /> Add Category
            </Button>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline" size="sm">
                  <LayoutTemplate className="h-4 w-4" /> Templates
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuItem onSelect={() => setApplyOpen(true)}>
                  Apply Template
                </DropdownMenuItem>
                <DropdownMenuItem onSelect={() => setManageOpen(true)}>
                  Manage Templates
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setHistoryOpen(true)}
            >
              <History className="h-4 w-4" /> History
            </Button>
          </>
        )}
        <ScenarioSelector
          tourId={tourId}
          currentScenarioId={scenarioId}
          onScenarioChange={onScenarioChange}
          canEdit={canEdit}
        />
      </div>
      <VersionHistoryDialog
        open={historyOpen}
        onOpenChange={setHistoryOpen}
        tourId={tourId}
        tourName={(tour.name as string) ?? null}
      />
      {canEdit && (
        <>
          <ApplyTemplateDialog
            open={applyOpen}
            onOpenChange={setApplyOpen}
            tourId={tourId}
            scenarioId={scenarioId}
            existingItemCount={existingItemCount}
          />
          <ManageTemplatesDialog
            open={manageOpen}
            onOpenChange={setManageOpen}
            artistId={(tour.artist_id as string | null) ?? null}
          />
          <CustomCategoryDialog
            open={categoryOpen}
            onOpenChange={setCategoryOpen}
            tourId={tourId}
            existing={customCategories.map((c) => ({
              key: String(c.key ?? ""),
            }))}
          />
        </>
      )}
    </>
  );
}
