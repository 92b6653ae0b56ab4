import { Button, Card, SelectField, TextField, TickField } from "../../kit";
import { lineVariance } from "../actuals";
import type { Row } from "../data";
import {
  formatGbp,
  formatVariance,
  num,
  sumMoney,
  applyVat,
  nextOrder,
} from "../../money";
import {
  accommodationNight,
  BUS_EXPENSE_TYPES,
  busFormValid,
  busNet,
  busRecord,
  busTypeLabel,
  consolidateAccommodationRows,
  EMPTY_ACCOMMODATION,
  groupEdit,
  litresFor,
  newAccommodationRows,
  nightDates,
  pricingOf,
  type AccommodationForm,
  type AccommodationGroup,
  type BusForm,
} from "../travelLines";
import {
  asText,
  CostPreview,
  FieldList,
  LineFormCard,
  MoneyField,
  useLineForm,
  VatAndNotesFields,
  type FieldSpec,
} from "./FormFields";
import {
  AllocatedExpenses,
  FigureGrid,
  fromLine,
  LineNotesText,
  LineSection,
  vatAmountNote,
  vatLabel,
  type LineOps,
  type Pointers,
  type SectionProps,
} from "./Sections";
import { ACCOMMODATION, BUS } from "./sectionKinds";

/** "YYYY-MM-DD" as a calendar date, read the same in every time zone. */
function formatDay(
  value: unknown,
  options: Intl.DateTimeFormatOptions,
): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(value ?? ""));
  if (!m) return "";
  return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3])).toLocaleDateString(
    "en-GB",
    { timeZone: "UTC", ...options },
  );
}
const dayShort = (v: unknown) =>
  formatDay(v, { weekday: "short", day: "numeric", month: "short" });

/** The form fields a single night and a group of nights share, from the stored line. */
const stayFields = (l: Row | AccommodationGroup) => ({
  location: asText(l.location),
  hotel_name: asText(l.hotel_name),
  number_of_rooms: asText(l.number_of_rooms),
  rate_per_room: asText(l.rate_per_room),
  vat_treatment: asText(l.vat_treatment) || "no_vat",
  notes: asText(l.notes),
});

const dateField = (
  key: "date" | "start_date" | "end_date",
  id: string,
  label: string,
): FieldSpec<AccommodationForm> => ({ key, id, label, kind: "date" });
const NIGHT_FIELDS = [dateField("date", "accommodation-date", "Date *")];
const RANGE_FIELDS = [
  dateField("start_date", "accommodation-start", "Start Date *"),
  dateField("end_date", "accommodation-end", "End Date *"),
];
const STAY_FIELDS: FieldSpec<AccommodationForm>[] = [
  {
    key: "location",
    id: "accommodation-location",
    label: "Location",
    placeholder: "City/Venue",
  },
  { key: "hotel_name", id: "accommodation-hotel", label: "Hotel Name" },
  {
    key: "number_of_rooms",
    id: "accommodation-rooms",
    label: "Number of Rooms",
    kind: "number",
    step: "0.5",
    min: "0",
  },
  {
    key: "rate_per_room",
    id: "accommodation-rate",
    label: "Rate per Room (£)",
    kind: "money",
  },
];

export function AccommodationSection(props: SectionProps) {
  const { lines, pointers, ops } = props;
  // Editing either a single night's row or a whole group.
  const lineForm = useLineForm<AccommodationForm, Row | AccommodationGroup>();
  const { form, editing, set, open, close } = lineForm;
  const group =
    editing && "is_group" in editing ? (editing as AccommodationGroup) : null;

  const save = async () => {
    if (!form) return;
    if (group) {
      const rows = lines.filter((l) => group.ids.includes(l.id));
      const plan = groupEdit(rows, form, nextOrder(lines));
      for (const u of plan.updates) await ops.onUpdate?.(u.id, u.data);
      for (const id of plan.deletes) await ops.onDelete?.(id);
      for (const c of plan.creates) await ops.onAdd?.(c);
    } else if (editing) {
      await ops.onUpdate?.(editing.id, {
        ...accommodationNight(form),
        date: form.date || null,
      });
    } else {
      const rows = newAccommodationRows(form, nextOrder(lines), () =>
        crypto.randomUUID(),
      );
      for (const r of rows) await ops.onAdd?.(r);
    }
    close();
  };

  const night = form ? accommodationNight(form) : null;
  const ranged = !!form?.use_range;
  const fullRange = !!(ranged && form?.start_date && form.end_date);
  const nights = fullRange
    ? nightDates(form!.start_date, form!.end_date).length
    : 1;
  const formView = form && night && (
    <LineFormCard
      editing={!!editing}
      disabled={ranged && !(form.start_date && form.end_date)}
      onCancel={close}
      onSave={() => save()}
      above={
        <>
          <TickField
            id="accommodation-range"
            label="Use date range (book multiple nights)"
            checked={form.use_range}
            disabled={!!group}
            onChecked={set("use_range")}
          />
          {form.use_range && !group && (
            <TickField
              id="accommodation-consolidate"
              label="Consolidate to one line in the budget list"
              checked={form.consolidate}
              onChecked={set("consolidate")}
            />
          )}
        </>
      }
      below={
        form.number_of_rooms &&
        form.rate_per_room && (
          <CostPreview
            label={
              fullRange
                ? `Total per night × ${nights} nights: `
                : "Total per night: "
            }
            total={night.total_cost * nights}
            vat={night.vat_amount * nights}
          />
        )
      }
    >
      <FieldList
        fields={[...(ranged ? RANGE_FIELDS : NIGHT_FIELDS), ...STAY_FIELDS]}
        form={form}
        set={set}
      />
      <VatAndNotesFields idPrefix="accommodation" form={form} set={set} />
    </LineFormCard>
  );

  const stayBody = (l: Row) => (
    <>
      <div className="font-medium">
        {formatDay(l.date, {
          weekday: "short",
          month: "short",
          day: "numeric",
          year: "numeric",
        })}
        {l.location ? ` • ${String(l.location)}` : ""}
      </div>
      {!!l.hotel_name && <div>{String(l.hotel_name)}</div>}
      <div className="text-sm">
        {num(l.number_of_rooms)} room(s) × {formatGbp(l.rate_per_room)}{" "}
        {vatLabel(l.vat_treatment)}
        {vatAmountNote(l)}
      </div>
      <LineNotesText notes={l.notes} />
    </>
  );

  return (
    <LineSection
      {...props}
      kind={ACCOMMODATION}
      rows={consolidateAccommodationRows(lines)}
      form={lineForm}
      card={(l) =>
        "is_group" in l ? (
          <GroupCard
            group={l as AccommodationGroup}
            pointers={pointers}
            ops={ops}
            onEdit={() => {
              const g = l as AccommodationGroup;
              open(
                {
                  ...EMPTY_ACCOMMODATION,
                  ...stayFields(g),
                  use_range: true,
                  start_date: g.start_date,
                  end_date: g.end_date,
                },
                g,
              );
            }}
          />
        ) : undefined
      }
      onEdit={(l) =>
        open(
          {
            ...EMPTY_ACCOMMODATION,
            ...stayFields(l),
            date: asText(l.date),
          },
          l,
        )
      }
      body={stayBody}
    >
      {formView}
    </LineSection>
  );
}

function GroupCard({
  group,
  pointers,
  ops,
  onEdit,
}: {
  group: AccommodationGroup;
  pointers: Pointers;
  ops: LineOps;
  onEdit: () => void;
}) {
  const actual = sumMoney(
    group.ids.map((id) => pointers.actualOf("accommodation", id)),
  );
  const variance = lineVariance(group.total_cost, actual);
  return (
    <Card className="p-3" data-testid="accommodation-group">
      <div className="font-medium">
        {dayShort(group.start_date)} →{" "}
        {formatDay(group.end_date, {
          weekday: "short",
          day: "numeric",
          month: "short",
          year: "numeric",
        })}
        {group.location ? ` • ${String(group.location)}` : ""}
      </div>
      {!!group.hotel_name && <div>{String(group.hotel_name)}</div>}
      <div className="text-sm">
        {group.nights} night(s) · {num(group.number_of_rooms)} room(s)/night ×{" "}
        {formatGbp(group.rate_per_room)} {vatLabel(group.vat_treatment)}
      </div>
      <LineNotesText notes={group.notes} />
      <FigureGrid
        cells={[
          [
            `Budgeted (${group.nights} nights)`,
            <div data-testid="line-budgeted">
              {formatGbp(group.total_cost)}
            </div>,
          ],
          ["Actual", <div data-testid="line-actual">{formatGbp(actual)}</div>],
          [
            "Variance",
            <div className={variance >= 0 ? "text-green-600" : "text-red-600"}>
              {formatVariance(variance)}
            </div>,
          ],
        ]}
      />
      {ops.onUpdate && (
        <div className="mt-2 flex flex-wrap gap-2">
          <Button size="sm" variant="outline" onClick={onEdit}>
            Edit whole group
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              void (async () => {
                for (const id of group.ids) await ops.onDelete?.(id);
              })()
            }
          >
            Delete whole group
          </Button>
          <Button
            size="sm"
            variant="link"
            onClick={() =>
              void (async () => {
                for (const id of group.ids)
                  await ops.onUpdate?.(id, { is_consolidated: false });
              })()
            }
          >
            Expand into individual nights
          </Button>
        </div>
      )}
      <AllocatedExpenses
        lineType="accommodation"
        lineIds={group.ids}
        expenseCategory="accommodation"
        pointers={pointers}
      />
    </Card>
  );
}

// The inputs of the pricing groups: a daily rate times a day count, or one cost.
const RATE_DAYS: Partial<
  Record<string, { rate: keyof BusForm; days: keyof BusForm; step: string }>
> = {
  day_rate: { rate: "bus_day_rate", days: "number_of_days", step: "0.5" },
  parking: { rate: "parking_daily_rate", days: "parking_num_days", step: "1" },
};
const SINGLE_COST: Partial<
  Record<string, { key: keyof BusForm; label: string; placeholder?: string }>
> = {
  fixed: { key: "fixed_cost", label: "Cost (£)", placeholder: "Total cost" },
  perishables: {
    key: "perishables_cost",
    label: "Perishables Cost (£)",
    placeholder: "Screen wash, oil, etc.",
  },
  tolls: { key: "toll_cost", label: "Toll Cost (£)" },
};

const BUS_FIELDS: FieldSpec<BusForm>[] = [
  { key: "date", id: "bus-date", label: "Date", kind: "date" },
  {
    key: "description",
    id: "bus-description",
    label: "Description",
    placeholder: "e.g., Bus rental for London to Manchester",
  },
];
const MILEAGE_FIELDS: FieldSpec<BusForm>[] = [
  {
    key: "miles_driven",
    id: "bus-miles",
    label: "Miles Driven",
    kind: "number",
    step: "0.1",
  },
  {
    key: "diesel_price_per_litre",
    id: "bus-diesel",
    label: "Diesel Price per Litre (£)",
    kind: "money",
  },
];

export function BusSection(props: SectionProps) {
  const { lines, ops } = props;
  const lineForm = useLineForm<BusForm>();
  const { form, editing, set, open, close } = lineForm;
  const save = async () => {
    if (!form || !busFormValid(form)) return;
    const record = busRecord(
      form,
      editing ? num(editing.order) : nextOrder(lines),
    );
    if (editing) await ops.onUpdate?.(editing.id, record);
    else await ops.onAdd?.(record);
    close();
  };

  const pricing = form ? pricingOf(form.expense_type) : null;
  const rateDays = pricing ? RATE_DAYS[pricing] : undefined;
  const singleCost = pricing ? SINGLE_COST[pricing] : undefined;
  const figures = form ? applyVat(busNet(form), form.vat_treatment) : null;
  const litres = form ? litresFor(form.miles_driven) : 0;
  const formView = form && figures && (
    <LineFormCard
      editing={!!editing}
      disabled={!busFormValid(form)}
      onCancel={close}
      onSave={() => save()}
      below={
        figures.total_cost > 0 && (
          <CostPreview
            label="Total Cost: "
            total={figures.total_cost}
            vat={figures.vat_amount}
          />
        )
      }
    >
      <SelectField
        id="bus-type"
        label="Expense Type *"
        value={form.expense_type}
        onValue={set("expense_type")}
        options={BUS_EXPENSE_TYPES.map((t) => ({
          value: t.key,
          label: t.label,
        }))}
      />
      <FieldList fields={BUS_FIELDS} form={form} set={set} />
      {form.expense_type === "custom" && (
        <TextField
          id="bus-custom"
          label="Custom Expense Type Name *"
          placeholder="e.g., Equipment Transport"
          value={form.custom_expense_type}
          onValue={set("custom_expense_type")}
        />
      )}
      {rateDays && (
        <>
          <MoneyField
            id={`bus-${rateDays.rate}`}
            label="Daily Rate (£)"
            value={form[rateDays.rate]}
            onValue={set(rateDays.rate)}
          />
          <TextField
            id={`bus-${rateDays.days}`}
            label="Number of Days"
            type="number"
            step={rateDays.step}
            value={form[rateDays.days]}
            onValue={set(rateDays.days)}
          />
        </>
      )}
      {singleCost && (
        <MoneyField
          id={`bus-${singleCost.key}`}
          label={singleCost.label}
          placeholder={singleCost.placeholder}
          value={form[singleCost.key]}
          onValue={set(singleCost.key)}
        />
      )}
      {pricing === "mileage" && (
        <>
          <p className="col-span-2 text-xs text-muted-foreground">
            Diesel cost is automatically calculated based on 24 MPG and the
            price per litre you enter
          </p>
          <FieldList fields={MILEAGE_FIELDS} form={form} set={set} />
          {form.miles_driven && form.diesel_price_per_litre && (
            <p className="col-span-2 text-sm">
              Gallons used (24 MPG): {(num(form.miles_driven) / 24).toFixed(2)}{" "}
              gal · Litres used: {litres.toFixed(2)} L
            </p>
          )}
        </>
      )}
      <VatAndNotesFields idPrefix="bus" form={form} set={set} />
    </LineFormCard>
  );

  const busBody = (l: Row) => (
    <>
      <div className={`font-medium ${l.notes ? "text-amber-700" : ""}`}>
        {busTypeLabel(l)}
        {l.date
          ? ` • ${formatDay(l.date, { month: "short", day: "numeric", year: "numeric" })}`
          : ""}
      </div>
      {!!l.description && <div>{String(l.description)}</div>}
      <div className="text-sm">
        {busFigures(l)}
        {vatLabel(l.vat_treatment)}
        {vatAmountNote(l)}
      </div>
      <LineNotesText notes={l.notes} />
    </>
  );

  return (
    <LineSection
      {...props}
      kind={BUS}
      form={lineForm}
      onEdit={(l) => open(fromLine(BUS.blank, l), l)}
      body={busBody}
    >
      {formView}
    </LineSection>
  );
}

/** How a bus line was priced, as its card says it. */
function busFigures(l: Row): string {
  const p = pricingOf(String(l.expense_type ?? ""));
  if (p === "day_rate" || p === "parking") {
    const rate = p === "day_rate" ? l.bus_day_rate : l.parking_daily_rate;
    const days = p === "day_rate" ? l.number_of_days : l.parking_num_days;
    return num(rate) > 0 ? `${formatGbp(rate)}/day × ${num(days)} day(s) ` : "";
  }
  if (p === "mileage")
    return `${num(l.miles_driven)} miles @ ${formatGbp(l.diesel_price_per_litre)}/L (${litresFor(l.miles_driven).toFixed(1)}L used) `;
  if (p === "fixed" && num(l.fixed_cost) > 0)
    return `Fixed cost: ${formatGbp(l.fixed_cost)} `;
  return "";
}
