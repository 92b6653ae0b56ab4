// The budget's cost tabs (salaries, accommodation and transport, other expenses): each standard
// category's section and the tour's own categories under the tab they were added to.
import { useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { Button, TabsContent, useConfirm } from "../../kit";
import { toastFailure } from "./DialogFrame";
import { api } from "../../sync";
import { BUDGET_CATEGORIES, type LineType } from "../../money";
import { sectionFigures } from "../actuals";
import type { Row, useLineWrites } from "../data";
import { orderPerDiems } from "../lineForms";
import { CostSection } from "./CostSection";
import {
  CategorySection,
  SalariesSection,
  type LineOps,
  type Pointers,
} from "./Sections";
import { AccommodationSection, BusSection } from "./TravelSections";

type LineWrites = ReturnType<typeof useLineWrites>;

export interface CostLines {
  salaries: Row[];
  accommodations: Row[];
  budgetLineItems: Row[];
  busExpenses: Row[];
}

/** What each table's sections may write: nothing for a user who may not edit. */
export function lineOps(w: LineWrites, canEdit: boolean): LineOps {
  return canEdit
    ? {
        onAdd: (r: Record<string, unknown>) => w.create.mutateAsync(r),
        onUpdate: (id: string, data: Record<string, unknown>) =>
          w.update.mutateAsync({ id, data }),
        onDelete: (id: string) => w.remove.mutateAsync(id),
      }
    : {};
}

export function CostTabs({
  tourId,
  lines,
  pointers,
  customCategories,
  canEdit,
  writes,
}: {
  tourId: string;
  lines: CostLines;
  pointers: Pointers;
  customCategories: Row[];
  canEdit: boolean;
  writes: {
    salaries: LineWrites;
    budgetLineItems: LineWrites;
    accommodations: LineWrites;
    busExpenses: LineWrites;
  };
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const itemOps = writes.budgetLineItems;
  const itemsOf = (key: string) =>
    lines.budgetLineItems.filter((l) => l.category === key);
  const deleteCategory = async (c: Row) => {
    const ok = await confirm({
      title: "Delete Custom Category",
      message: `Delete custom category "${String(c.label ?? "")}"? Budget items in this category will remain but will need to be recategorized.`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    try {
      await api.entities.CustomBudgetCategory.delete(c.id);
    } catch (e) {
      toastFailure("Could not delete the category", e);
      return;
    }
    void qc.invalidateQueries({ queryKey: ["customBudgetCategories", tourId] });
  };
  const figures = (lineType: LineType, rows: Row[]) =>
    sectionFigures(lineType, rows, pointers.actualOf);
  const customSections = (parent: string) =>
    customCategories
      .filter((c) => (c.parent_tab || "other") === parent)
      .map((c) => (
        <CostSection
          key={c.id}
          name={String(c.label ?? "")}
          figures={figures("budget_line_item", itemsOf(String(c.key)))}
          extra={
            <>
              <span className="rounded bg-muted px-1 text-xs">Custom</span>
              {canEdit && (
                <Button
                  size="sm"
                  variant="ghost"
                  title="Delete custom category"
                  onClick={() => deleteCategory(c)}
                >
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </>
          }
        >
          <CategorySection
            title=""
            category={String(c.key)}
            lines={itemsOf(String(c.key))}
            pointers={pointers}
            ops={lineOps(itemOps, canEdit)}
          />
        </CostSection>
      ));
  const label = (key: string) =>
    BUDGET_CATEGORIES.find((c) => c.key === key)!.label;
  // A standard category's section; its inner title may differ from the tab's header name.
  const category = (key: string, title = label(key)) => {
    const rows =
      key === "per_diems"
        ? orderPerDiems(itemsOf(key), lines.salaries)
        : itemsOf(key);
    return (
      <CostSection
        key={key}
        name={label(key)}
        figures={figures("budget_line_item", rows)}
      >
        <CategorySection
          title={title}
          category={key}
          lines={rows}
          pointers={pointers}
          ops={lineOps(itemOps, canEdit)}
        />
      </CostSection>
    );
  };

  return (
    <>
      <TabsContent value="salaries" className="flex flex-col gap-4">
        <CostSection
          name={label("salaries")}
          figures={figures("salary", lines.salaries)}
        >
          <SalariesSection
            lines={lines.salaries}
            budgetLines={lines.budgetLineItems}
            pointers={pointers}
            ops={lineOps(writes.salaries, canEdit)}
            addBudgetLine={
              canEdit ? (r) => itemOps.create.mutateAsync(r) : undefined
            }
            updateBudgetLine={
              canEdit
                ? (id, data) => itemOps.update.mutateAsync({ id, data })
                : undefined
            }
          />
        </CostSection>
        {category("per_diems")}
        {customSections("salaries")}
      </TabsContent>
      <TabsContent value="accommodation" className="flex flex-col gap-4">
        <CostSection
          name={label("accommodation")}
          figures={figures("accommodation", lines.accommodations)}
        >
          <AccommodationSection
            lines={lines.accommodations}
            pointers={pointers}
            ops={lineOps(writes.accommodations, canEdit)}
          />
        </CostSection>
        {category(
          "airfares_ground_transport",
          "Airfares & Ground Transportation",
        )}
        <CostSection
          name={label("bus_expenses")}
          figures={figures("bus_expense", lines.busExpenses)}
        >
          <BusSection
            lines={lines.busExpenses}
            pointers={pointers}
            ops={lineOps(writes.busExpenses, canEdit)}
          />
        </CostSection>
        {customSections("accommodation")}
      </TabsContent>
      <TabsContent value="other" className="flex flex-col gap-4">
        {category("production_expenses")}
        {category("production_rehearsal_expenses")}
        {category("misc_expenses")}
        {customSections("other")}
      </TabsContent>
    </>
  );
}
