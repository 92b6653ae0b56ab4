import { Pencil, Plus, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Badge, Button, Card, DAY_FORMAT, formatDate } from "../../kit";
import {
  asText,
  CostPreview,
  FieldList,
  LineFormCard,
  useLineForm,
  VatAndNotesFields,
  type FieldSpec,
} from "./FormFields";
import { lineVariance, type LineActualDetail } from "../actuals";
import { ActualCell, type ActualWrites } from "./ActualCell";
import { LineNoteButton, type NoteContext } from "./LineNotes";
import {
  PayerSplitEditor,
  type PayerEntry,
  formatGbp,
  formatVariance,
  num,
  sumBy,
  applyVat,
  nextOrder,
  type LineType,
} from "../../money";
import type { Row } from "../data";
import {
  findPerDiemLine,
  itemRecord,
  perDiemDescription,
  perDiemFigures,
  salaryRecord,
  airfareDescription,
  type ItemForm,
  type SalaryForm,
} from "../lineForms";
import { useDragOrder } from "./DragOrder";
import { itemSection, SALARIES, type SectionKind } from "./sectionKinds";

export interface Pointers {
  allocations: Row[];
  manualActuals: Row[];
  adjustments: Row[];
  /** The actual-cost rule over these records, indexed once per render. */
  actualOf: (lineType: LineType, lineId: string) => number;
  /** The records behind each line's actual cell. */
  detailOf: (lineType: LineType, lineId: string) => LineActualDetail;
  /** Where actual cells write; only for users who may edit. */
  writes?: ActualWrites;
  /** The notes of a line, newest first. */
  notesOf?: (lineType: LineType, lineId: string) => Row[];
  /** Present for users who may comment. */
  noteContext?: NoteContext;
  /** The scenario's funding sources, for the lines' "Paid by" splits. */
  fundingSources?: readonly Row[];
  /** The tour's expenses, listed under the lines they are allocated to. */
  expenses?: readonly Row[];
  /** Saves an expense's "Paid by" split; only for users who may edit. */
  saveExpenseSplit?: (
    expenseId: string,
    entries: PayerEntry[] | null,
  ) => Promise<unknown>;
}

export interface LineOps {
  onAdd?: (record: Record<string, unknown>) => Promise<unknown>;
  onUpdate?: (id: string, changes: Record<string, unknown>) => Promise<unknown>;
  onDelete?: (id: string) => Promise<unknown>;
}

/**
 * "Allocated Expenses:" of one or more lines: each allocation whose expense belongs to the
 * section's category, with the expense's own "Paid by" split. Allocations of expenses of other
 * categories still count in the actual but are not listed here.
 */
export function AllocatedExpenses({
  lineType,
  lineIds,
  expenseCategory,
  pointers,
}: {
  lineType: LineType;
  lineIds: readonly string[];
  expenseCategory: string;
  pointers: Pointers;
}) {
  const listed = pointers.allocations.flatMap((a) => {
    if (
      a.budget_line_type !== lineType ||
      !lineIds.includes(String(a.budget_line_id))
    )
      return [];
    const expense = pointers.expenses?.find(
      (e) => e.id === a.expense_id && e.category === expenseCategory,
    );
    return expense ? [{ allocation: a, expense }] : [];
  });
  if (listed.length === 0) return null;
  const save = pointers.saveExpenseSplit;
  return (
    <div
      className="mt-2 border-t pt-2 text-sm"
      data-testid="allocated-expenses"
    >
      <div className="font-medium">Allocated Expenses:</div>
      {listed.map(({ allocation, expense }) => (
        <div
          key={String(
            allocation.id ?? `${expense.id}:${allocation.budget_line_id}`,
          )}
          data-testid="allocated-expense"
          className="flex flex-wrap items-center gap-2"
        >
          <span aria-hidden>🧾</span>
          <span className="min-w-0 flex-1">
            {String(
              expense.description || expense.vendor || expense.name || "",
            )}
            {" • "}
            {String(expense.expense_date || expense.date || "")}
          </span>
          <Badge variant="secondary">On The Road</Badge>
          {save && (
            <PayerSplitEditor
              lineAmount={expense.amount}
              allocations={expense.payer_allocations}
              fundingSources={pointers.fundingSources ?? []}
              onSave={(entries) => save(expense.id, entries)}
            />
          )}
          <span data-testid="allocated-amount">
            {formatGbp(allocation.allocated_amount)}
          </span>
        </div>
      ))}
    </div>
  );
}

export function LineCard({
  line,
  lineType,
  expenseCategory,
  pointers,
  ops,
  onEdit,
  children,
}: {
  line: Row;
  lineType: LineType;
  /** The category key of the expenses listed under the card. */
  expenseCategory: string;
  pointers: Pointers;
  ops: LineOps;
  onEdit: () => void;
  children: ReactNode;
}) {
  const actual = pointers.actualOf(lineType, line.id);
  const variance = lineVariance(line.total_cost, actual);
  const pending = (pointers.notesOf?.(lineType, line.id) ?? []).some(
    (n) => !n.actioned,
  );
  return (
    <Card
      className={`p-3 ${pending ? "border-amber-500 bg-amber-500/10" : ""}`}
      data-testid="budget-line"
      data-pending-note={pending || undefined}
    >
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0 flex-1">{children}</div>
        {pointers.noteContext && lineType !== "bus_expense" && (
          <LineNoteButton
            lineType={lineType}
            line={line}
            notes={pointers.notesOf?.(lineType, line.id) ?? []}
            context={pointers.noteContext}
          />
        )}
        {ops.onUpdate && (
          <Button size="sm" variant="ghost" title="Edit" onClick={onEdit}>
            <Pencil className="h-4 w-4" />
          </Button>
        )}
        {ops.onDelete && (
          <Button
            size="sm"
            variant="ghost"
            title="Delete"
            onClick={() => ops.onDelete!(line.id)}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        )}
      </div>
      <div className="mt-1">
        <PayerSplitEditor
          lineAmount={line.total_cost}
          allocations={line.payer_allocations}
          fundingSources={pointers.fundingSources ?? []}
          onSave={
            ops.onUpdate
              ? (entries) =>
                  ops.onUpdate!(line.id, { payer_allocations: entries })
              : undefined
          }
        />
      </div>
      <FigureGrid
        cells={[
          [
            "Budgeted",
            <div data-testid="line-budgeted">{formatGbp(line.total_cost)}</div>,
          ],
          [
            "Actual",
            <ActualCell
              lineType={lineType}
              lineId={line.id}
              detail={pointers.detailOf(lineType, line.id)}
              writes={pointers.writes}
            />,
          ],
          [
            "Variance",
            <div
              data-testid="line-variance"
              className={variance >= 0 ? "text-green-600" : "text-red-600"}
            >
              {variance >= 0 ? formatVariance(variance) : formatGbp(-variance)}
            </div>,
          ],
        ]}
      />
      <AllocatedExpenses
        lineType={lineType}
        lineIds={[line.id]}
        expenseCategory={expenseCategory}
        pointers={pointers}
      />
    </Card>
  );
}

/** A line's own notes under its figures on the card. */
export function LineNotesText({ notes }: { notes: unknown }) {
  if (notes === null || notes === undefined || String(notes).trim() === "")
    return null;
  return (
    <div className="text-sm text-muted-foreground" data-testid="line-notes">
      {String(notes)}
    </div>
  );
}

/** How a line's VAT was treated, as its card says it: "Plus VAT", "Inclusive of VAT" or nothing. */
export const vatLabel = (treatment: unknown) =>
  treatment === "plus_vat"
    ? "Plus VAT"
    : treatment === "inclusive"
      ? "Inclusive of VAT"
      : "";

/** A line's VAT amount on its card, " (£20.00 VAT)", when it has one. */
export const vatAmountNote = (line: Row) =>
  num(line.vat_amount) > 0 ? ` (${formatGbp(line.vat_amount)} VAT)` : "";

export function SectionFrame({
  title,
  lines,
  addLabel,
  canAdd,
  onOpenAdd,
  empty,
  form,
  children,
}: {
  title: string;
  lines: Row[];
  addLabel: string;
  canAdd: boolean;
  onOpenAdd: () => void;
  empty: string;
  form: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="flex flex-col gap-2" aria-label={title}>
      <div className="flex items-center justify-between">
        {title && <h3 className="font-semibold">{title}</h3>}
        <span className="text-sm" data-testid="section-total">
          Total Budget: {formatGbp(sumBy(lines, (l) => l.total_cost))}
        </span>
        {canAdd && (
          <Button size="sm" onClick={onOpenAdd}>
            <Plus className="h-4 w-4" /> {addLabel}
          </Button>
        )}
      </div>
      {form}
      {lines.length === 0 ? (
        <p className="text-sm text-muted-foreground">{empty}</p>
      ) : (
        children
      )}
    </section>
  );
}

/** A card's figures side by side, each under its label. */
export function FigureGrid({ cells }: { cells: [string, ReactNode][] }) {
  return (
    <div className="mt-2 grid grid-cols-3 gap-2 text-sm">
      {cells.map(([label, value]) => (
        <div key={label}>
          <div className="text-muted-foreground">{label}</div>
          {value}
        </div>
      ))}
    </div>
  );
}

/** What a section component is given: its lines, the actuals and notes behind them, the writes. */
export interface SectionProps {
  lines: Row[];
  pointers: Pointers;
  ops: LineOps;
}

/**
 * The card frame every budget section shares: the section's frame with its "Add" button and
 * add form (the children), then a card per line in drag order (or the given rows, in their
 * order) with the edit form under the card being edited.
 */
export function LineSection<F extends object>({
  kind,
  lines,
  rows,
  pointers,
  ops,
  form,
  onEdit,
  body,
  card,
  children,
}: SectionProps & {
  kind: SectionKind<F>;
  /** The cards to show when they are not the lines themselves (grouped rows do not drag). */
  rows?: Row[];
  form: {
    form: F | null;
    editing: { id: string } | null;
    open: (values: F) => void;
  };
  onEdit: (line: Row) => void;
  /** What a line's card says above its figures. */
  body: (line: Row) => ReactNode;
  /** A card of its own for a row that is not one line (a group of nights). */
  card?: (line: Row) => ReactNode;
  /** The add/edit form. */
  children: ReactNode;
}) {
  const drag = useDragOrder(lines, ops.onUpdate);
  const withForm = (l: Row) => (
    <>
      {card?.(l) ?? (
        <LineCard
          line={l}
          lineType={kind.lineType}
          expenseCategory={kind.expenseCategory}
          pointers={pointers}
          ops={ops}
          onEdit={() => onEdit(l)}
        >
          {body(l)}
        </LineCard>
      )}
      {form.editing?.id === l.id && children}
    </>
  );
  return (
    <SectionFrame
      title={kind.title}
      lines={lines}
      addLabel={kind.addLabel}
      canAdd={!!ops.onAdd && !form.form}
      onOpenAdd={() => form.open({ ...kind.blank })}
      empty={kind.empty}
      form={!form.editing && children}
    >
      {rows
        ? rows.map((l) => <div key={l.id}>{withForm(l)}</div>)
        : drag.items.map((l, i) => drag.row(i, withForm(l)))}
    </SectionFrame>
  );
}

const SALARY_FIELDS: readonly FieldSpec<SalaryForm>[] = [
  { key: "crew_name", id: "crew-name", label: "Crew Name *" },
  {
    key: "role",
    id: "crew-role",
    label: "Role/Position",
    placeholder: "e.g., Tour Manager, Sound Engineer",
  },
  ...(
    [
      ["show_day_rate", "show-rate", "Show Day Rate (£)", "0.01"],
      ["number_of_show_days", "show-days", "Number of Show Days", "0.5"],
      ["travel_day_rate", "travel-rate", "Travel Day Rate (£)", "0.01"],
      ["number_of_travel_days", "travel-days", "Number of Travel Days", "0.5"],
    ] as const
  ).map(([key, id, label, step]) => ({
    key,
    id,
    label,
    kind: "number" as const,
    step,
    min: "0",
  })),
  {
    key: "per_diem_rate",
    id: "per-diem-rate",
    label: "Per Diem Rate (£/day)",
    kind: "money",
    placeholder: "Daily per diem allowance",
  },
  { key: "notes", id: "salary-notes", label: "Notes" },
];

/** A form's values from a stored line: each of the blank form's keys the line holds, as text. */
export function fromLine<F extends object>(blank: F, line: Row): F {
  const f = { ...blank } as Record<string, unknown>;
  for (const k of Object.keys(f))
    if (line[k] !== null && line[k] !== undefined) f[k] = asText(line[k]);
  return f as F;
}

export function SalariesSection(
  props: SectionProps & {
    budgetLines: Row[];
    addBudgetLine?: (r: Record<string, unknown>) => Promise<unknown>;
    updateBudgetLine?: (
      id: string,
      r: Record<string, unknown>,
    ) => Promise<unknown>;
  },
) {
  const { lines, budgetLines, ops, addBudgetLine, updateBudgetLine } = props;
  const lineForm = useLineForm<SalaryForm>();
  const { form, editing, set, open, close } = lineForm;
  const [perDiem, setPerDiem] = useState(
    () => localStorage.getItem("salary_auto_per_diem") !== "false",
  );
  const [airfare, setAirfare] = useState(
    () => localStorage.getItem("salary_auto_airfare") !== "false",
  );

  const save = async () => {
    if (!form || !form.crew_name.trim()) return;
    const record = salaryRecord(
      form,
      editing ? num(editing.order) : nextOrder(lines),
    );
    const oldName = editing ? String(editing.crew_name ?? "") : null;
    if (editing) await ops.onUpdate?.(editing.id, record);
    else await ops.onAdd?.(record);
    if (perDiem) {
      const figures = perDiemFigures(record);
      const existing = findPerDiemLine(budgetLines, record.crew_name, oldName);
      if (existing)
        await updateBudgetLine?.(String(existing.id), {
          ...figures,
          description: perDiemDescription(record.crew_name),
        });
      else
        await addBudgetLine?.({
          category: "per_diems",
          description: perDiemDescription(record.crew_name),
          ...figures,
        });
    }
    if (
      airfare &&
      !budgetLines.some(
        (l) =>
          l.category === "airfares_ground_transport" &&
          l.description === airfareDescription(record.crew_name),
      )
    )
      await addBudgetLine?.({
        category: "airfares_ground_transport",
        description: airfareDescription(record.crew_name),
        quantity: 1,
        unit_cost: 0,
        total_cost: 0,
      });
    if (!editing) {
      localStorage.setItem("salary_auto_per_diem", String(perDiem));
      localStorage.setItem("salary_auto_airfare", String(airfare));
    }
    close();
  };

  const preview = form ? salaryRecord(form, 0) : null;
  const formView = form && (
    <LineFormCard
      editing={!!editing}
      onCancel={close}
      onSave={() => save()}
      below={
        <>
          {preview && preview.per_diem_rate > 0 && (
            <p className="text-sm">
              Total per diems: {formatGbp(perDiemFigures(preview).total_cost)}
            </p>
          )}
          {preview && (form.show_day_rate || form.travel_day_rate) && (
            <CostPreview
              label="Calculated Total: "
              total={preview.total_cost}
            />
          )}
          <div className="rounded border p-2 text-sm">
            <div className="font-medium">
              {editing
                ? "Related budget lines"
                : "Also add for this crew member"}
            </div>
            <label className="mr-4">
              <input
                type="checkbox"
                checked={perDiem}
                onChange={(e) => setPerDiem(e.target.checked)}
              />{" "}
              Per diem line item
            </label>
            <label>
              <input
                type="checkbox"
                checked={airfare}
                onChange={(e) => setAirfare(e.target.checked)}
              />{" "}
              Airfare line item
            </label>
          </div>
        </>
      }
    >
      <FieldList fields={SALARY_FIELDS} form={form} set={set} />
    </LineFormCard>
  );

  return (
    <LineSection
      {...props}
      kind={SALARIES}
      form={lineForm}
      onEdit={(l) => {
        setPerDiem(
          !!findPerDiemLine(budgetLines, String(l.crew_name ?? ""), null),
        );
        setAirfare(
          budgetLines.some(
            (b) =>
              b.description === airfareDescription(String(l.crew_name ?? "")),
          ),
        );
        open(fromLine(SALARIES.blank, l), l);
      }}
      body={(l) => (
        <>
          <div className="font-medium">{String(l.crew_name ?? "")}</div>
          {!!l.role && (
            <div className="text-sm text-muted-foreground">
              {String(l.role)}
            </div>
          )}
          <div className="text-sm">
            Show Days {num(l.number_of_show_days)} ×{" "}
            {formatGbp(l.show_day_rate)} · Travel Days{" "}
            {num(l.number_of_travel_days)} × {formatGbp(l.travel_day_rate)}
          </div>
          <LineNotesText notes={l.notes} />
        </>
      )}
    >
      {formView}
    </LineSection>
  );
}

/** An item form's fields; the ids carry the category, as one page holds several. */
const itemFields = (idp: string): FieldSpec<ItemForm>[] => [
  {
    key: "description",
    id: `${idp}-description`,
    label: "Description *",
    placeholder: "e.g., Flight from London to New York",
  },
  {
    key: "quantity",
    id: `${idp}-quantity`,
    label: "Quantity",
    kind: "number",
    step: "0.01",
    min: "0",
  },
  {
    key: "unit_cost",
    id: `${idp}-unit`,
    label: "Unit Cost (£)",
    kind: "money",
  },
  { key: "date", id: `${idp}-date`, label: "Date", kind: "date" },
];

export function CategorySection(
  props: SectionProps & { title: string; category: string },
) {
  const { lines, ops, title, category } = props;
  const lineForm = useLineForm<ItemForm>();
  const { form, editing, set, open, close } = lineForm;
  const save = async () => {
    if (!form || !form.description.trim()) return;
    const record = itemRecord(
      form,
      category,
      editing ? num(editing.order) : nextOrder(lines),
    );
    if (editing) await ops.onUpdate?.(editing.id, record);
    else await ops.onAdd?.(record);
    close();
  };
  const vat = form
    ? applyVat(num(form.quantity) * num(form.unit_cost), form.vat_treatment)
    : null;
  const idp = `item-${category}`;
  const formView = form && (
    <LineFormCard
      editing={!!editing}
      onCancel={close}
      onSave={() => save()}
      below={
        vat &&
        form.quantity &&
        form.unit_cost && (
          <CostPreview
            label="Calculated Total: "
            total={vat.total_cost}
            vat={vat.vat_amount}
          />
        )
      }
    >
      <FieldList fields={itemFields(idp)} form={form} set={set} />
      <VatAndNotesFields idPrefix={idp} form={form} set={set} />
    </LineFormCard>
  );
  return (
    <LineSection
      {...props}
      kind={itemSection(title, category)}
      form={lineForm}
      onEdit={(l) =>
        open(
          {
            description: asText(l.description),
            quantity: asText(l.quantity),
            unit_cost: asText(l.unit_cost),
            date: asText(l.date),
            vat_treatment: asText(l.vat_treatment) || "no_vat",
            notes: asText(l.notes),
          },
          l,
        )
      }
      body={(l) => (
        <>
          <div className="font-medium">{String(l.description ?? "")}</div>
          <div className="text-sm">
            {num(l.quantity)} × {formatGbp(l.unit_cost)}
            {l.date ? ` • ${formatDate(String(l.date), DAY_FORMAT)}` : ""}
            {vatLabel(l.vat_treatment) && ` ${vatLabel(l.vat_treatment)}`}
            {vatAmountNote(l)}
          </div>
          <LineNotesText notes={l.notes} />
        </>
      )}
    >
      {formView}
    </LineSection>
  );
}
