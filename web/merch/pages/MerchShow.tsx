import { useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Link, useLocation } from "react-router";
import {
  Badge,
  Button,
  createPageUrl,
  getUrlParams,
  Input,
  savePdf,
  savedOrThrow,
  Textarea,
  toast,
  useConfirm,
} from "../../kit";
import { useModuleGate } from "../../identity";
import { byName, variantsOf, type Row } from "../inventory";
import {
  merchKeys,
  merchRepo as repo,
  refreshMerch,
  removeComp,
  removeSale,
  useInventory,
  useNight,
  useRecord,
} from "../data";
import { money, num, symbolOf } from "../money";
import { addMoney } from "../../money";
import { breakdownRows, calcSettlement, cardProcessorOf } from "../settlement";
import { receiptPdf } from "../receipts";
import { loadLogo } from "../logo";
import {
  CompDialog,
  ManualSaleDialog,
  UploadSalesDialog,
} from "../components/SalesDialogs";
import {
  CardFeeDialog,
  CashReceiptDialog,
  ConcessionDialog,
  SellerFeeDialog,
  type ReceiptMode,
} from "../components/SettlementDialogs";
import { PushDialog } from "../components/PushDialog";
import { NightlyExportMenu } from "../components/NightlyExport";
import { ScheduleDialog } from "../components/ScheduleDialog";
import { plural } from "../components/ui";
import { ItemPicture } from "./MerchDashboard";
import { toastFailure } from "../components/FormFields";

const longDay = (ymd: string) =>
  ymd
    ? new Intl.DateTimeFormat("en-GB", {
        weekday: "long",
        day: "numeric",
        month: "long",
        year: "numeric",
        timeZone: "UTC",
      }).format(new Date(`${ymd.slice(0, 10)}T00:00:00Z`))
    : "";

const hhmm = (iso: unknown) => {
  const d = new Date(String(iso ?? ""));
  return Number.isNaN(d.getTime())
    ? ""
    : `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

function Section({
  title,
  actions,
  empty,
  children,
}: {
  title: string;
  actions: ReactNode;
  empty: string;
  children: ReactNode[];
}) {
  return (
    <section
      className="flex flex-col gap-1 rounded border p-2"
      aria-label={title}
    >
      <div className="flex items-center gap-2">
        <h3 className="flex-1 font-semibold">{title}</h3>
        {actions}
      </div>
      {children.length ? (
        children
      ) : (
        <p className="text-sm italic text-muted-foreground">{empty}</p>
      )}
    </section>
  );
}

/** A small borderless button of a section's header or row; `label` names one that shows a sign. */
function Quiet({
  label,
  onClick,
  children,
}: {
  label?: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <Button variant="ghost" size="sm" aria-label={label} onClick={onClick}>
      {children}
    </Button>
  );
}

/** "£1241 + €300", or "—" when empty; no decimals. */
const sums = (m: Map<string, number>) =>
  m.size
    ? [...m].map(([c, p]) => `${symbolOf(c)}${Math.round(p / 100)}`).join(" + ")
    : "—";

export default function MerchShow() {
  useLocation();
  const showId = getUrlParams().get("tourDateId") ?? "";
  const qc = useQueryClient();
  const confirm = useConfirm();
  const show = useRecord("QuelvarTourDate", showId);
  const tourId = String(show.data?.tour_id ?? "");
  const gate = useModuleGate("merch", tourId || null);
  const tour = useRecord("Tour", tourId);
  const artist = useRecord("Artist", String(tour.data?.artist_id ?? ""));
  const inventory = useInventory(tourId);
  const night = useNight(showId);
  const [dialog, setDialog] = useState<
    | null
    | "sale"
    | "upload"
    | "comp"
    | "concession"
    | "fee"
    | "card"
    | "receipt"
    | "push"
    | "schedule"
  >(null);
  const [editing, setEditing] = useState<Row | null>(null);
  /** Opens a dialog on `row`, or on a new one. */
  const openOn = (d: "concession" | "fee", row: Row | null) => {
    setEditing(row);
    setDialog(d);
  };
  const [receiptMode, setReceiptMode] = useState<ReceiptMode>("customer_sale");
  const [salesOpen, setSalesOpen] = useState(false);
  const [breakdownOpen, setBreakdownOpen] = useState(
    () => localStorage.getItem("merchBreakdownOpen") === "true",
  );
  const [attendance, setAttendance] = useState<string | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const [savingNotes, setSavingNotes] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const inv = inventory.data ?? { items: [], prices: [], stock: [] };
  const n = night.data ?? {
    sales: [],
    comps: [],
    concessions: [],
    fees: [],
    receipts: [],
  };
  const processor = cardProcessorOf(tour.data);
  const settlement = useMemo(
    () =>
      calcSettlement({
        sales: n.sales,
        concessions: n.concessions,
        fees: n.fees,
        cardProcessor: processor,
      }),
    [n.sales, n.concessions, n.fees, processor],
  );
  useEffect(
    () => () => void (timer.current && clearTimeout(timer.current)),
    [],
  );

  if (show.isLoading || (show.data && gate.allowed !== true))
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-6 w-6 animate-spin" aria-label="Loading" />
      </div>
    );
  if (!show.data)
    return (
      <div className="flex min-h-[50vh] flex-col items-center justify-center gap-2 p-6 text-center">
        <h2 className="text-xl font-semibold">Show not found</h2>
        <p className="text-sm text-muted-foreground">
          Couldn&apos;t find a tour date with that id. If you just synced, give
          it a moment and try again, or go back and pick a different show.
        </p>
        <Link to="/">Back to Home</Link>
      </div>
    );

  const s = show.data;
  const venue = String(s.venue_name || s.name || "Show");
  const itemName = (id: unknown) => inv.items.find((i) => i.id === id)?.name;
  const refresh = () => refreshMerch(qc, tourId, showId);
  const storedAttendance =
    s.attendance === null || s.attendance === undefined
      ? ""
      : String(s.attendance);
  const shownAttendance = attendance ?? storedAttendance;

  const saveAttendance = async (text: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    try {
      await repo("QuelvarTourDate").update(showId, {
        attendance: text === "" ? null : parseInt(text, 10),
      });
      await qc.invalidateQueries({ queryKey: merchKeys.show(showId) });
    } catch (e) {
      toastFailure("Could not save attendance", e);
    }
  };
  const saveNotes = async () => {
    const text = notes ?? "";
    setNotes(null);
    if (text === String(s.merch_notes ?? "")) return;
    setSavingNotes(true);
    try {
      await repo("QuelvarTourDate").update(showId, { merch_notes: text });
      await qc.invalidateQueries({ queryKey: merchKeys.show(showId) });
    } catch (e) {
      toastFailure("Could not save notes", e);
    } finally {
      setSavingNotes(false);
    }
  };

  const grossCurrencies = Object.keys(settlement.grossByCurrency);
  const hasGross = grossCurrencies.length > 0;
  const card = new Map<string, number>();
  const cash = new Map<string, number>();
  for (const sale of n.sales) {
    const m = sale.payment_method === "cash" ? cash : card;
    const c = String(sale.currency || "GBP").toUpperCase();
    m.set(
      c,
      (m.get(c) ?? 0) +
        Math.round(num(sale.unit_price) * num(sale.quantity) * 100),
    );
  }
  const att = parseInt(shownAttendance, 10);
  const deleteSale = async (sale: Row) => {
    const ok = await confirm({
      title: "Delete this sale?",
      message:
        "The quantity will be added back to stock and the sale removed from the night.",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    try {
      await removeSale(inv.stock, sale);
      await refresh();
      toast({ title: "Sale removed" });
    } catch (e) {
      toastFailure("Could not delete sale", e);
    }
  };
  const deleteComp = async (comp: Row) => {
    const q = Math.abs(num(comp.delta));
    const ok = await confirm({
      title: "Delete comp?",
      message: `Restore ${q} back to stock?`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    try {
      await removeComp(inv.stock, comp);
      await refresh();
    } catch (e) {
      toastFailure("Could not delete comp", e);
    }
  };
  const deleteRow = async (
    entity: string,
    row: Row,
    ask: { title: string; message: string; confirmText: string },
    done: string,
  ) => {
    if (!(await confirm({ ...ask, destructive: true }))) return;
    try {
      await repo(entity).delete(row.id);
      await refresh();
      toast({ title: done });
    } catch {
      toast({ title: "Could not delete", variant: "destructive" });
    }
  };
  const reprint = async (r: Row) => {
    try {
      const { doc, fileName } = await receiptPdf({
        receipt: r,
        tour: tour.data ?? null,
        artist: artist.data ?? null,
        show: s,
        issuerSignature: null,
        recipientSignature: null,
        logo: await loadLogo(artist.data?.logo_url),
      });
      await savedOrThrow(savePdf(doc, fileName));
    } catch (e) {
      toastFailure("Could not re-print receipt", e);
    }
  };
  const stockStart = inv.stock.reduce(
    (a, r) => a + num(r.starting_quantity),
    0,
  );
  const stockLeft = inv.stock.reduce((a, r) => a + num(r.quantity_on_hand), 0);
  const inventoryUrl = `${createPageUrl("MerchDashboard")}?tourId=${tourId}`;
  const nightProps = {
    tourId,
    tourDateId: showId,
    items: inv.items,
    stockRows: inv.stock,
  };

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4 p-4">
      <header className="flex flex-col gap-1">
        <div className="flex items-center gap-2">
          <Link to={inventoryUrl} aria-label="Back">
            <ArrowLeft className="h-5 w-5" />
          </Link>
          <span className="flex-1 text-sm text-muted-foreground">
            {tour.data ? String(tour.data.name ?? "") : "Loading…"}
          </span>
          <Button
            variant="outline"
            size="sm"
            onClick={() => setDialog("schedule")}
          >
            Today&apos;s schedule
          </Button>
        </div>
        <p className="text-xs uppercase text-muted-foreground">
          Merch · tonight
        </p>
        <h1 className="text-2xl font-bold">{venue}</h1>
        <p className="text-sm text-muted-foreground">
          {longDay(String(s.date ?? ""))}
        </p>
      </header>

      <section
        className="flex flex-col gap-2 rounded-lg border p-3"
        aria-label="Tonight's net settlement"
      >
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">
            Tonight&apos;s net settlement
          </h2>
          {!!s.merch_pushed_to_budget_at && <Badge>Pushed</Badge>}
          <Button variant="outline" size="sm" onClick={() => setDialog("card")}>
            {processor
              ? `${String(tour.data?.card_processor_name || "Card")} · ${processor.percentage}%`
              : "Add card fee"}
          </Button>
        </div>
        {hasGross ? (
          Object.entries(settlement.netByCurrency).map(([cur, net]) => {
            const ded = addMoney(
              settlement.concessionDeductionsByCurrency[cur],
              settlement.feeDeductionsByCurrency[cur],
              settlement.processorDeductionsByCurrency[cur],
            );
            return (
              <div key={cur} data-testid="net-line">
                <span className="text-sm text-muted-foreground">Net {cur}</span>{" "}
                <span
                  className={`text-xl font-bold ${net < 0 ? "text-red-600" : ""}`}
                >
                  {money(cur, net)}
                </span>
                {ded > 0 && (
                  <span className="block text-xs text-muted-foreground">
                    from {money(cur, settlement.grossByCurrency[cur] ?? 0)}{" "}
                    gross · −{money(cur, ded)} deductions
                  </span>
                )}
              </div>
            );
          })
        ) : (
          <p className="text-sm text-muted-foreground">
            No sales yet — upload a card summary or add a sale below.
          </p>
        )}
        <div className="flex items-center gap-2 text-sm">
          <label htmlFor="attend">Attend</label>
          <Input
            id="attend"
            className="w-24"
            inputMode="numeric"
            value={shownAttendance}
            onChange={(e) => {
              const digits = e.target.value.replace(/\D/g, "");
              setAttendance(digits);
              if (timer.current) clearTimeout(timer.current);
              timer.current = setTimeout(
                () => void saveAttendance(digits),
                600,
              );
            }}
            onBlur={() => {
              if (attendance !== null) void saveAttendance(attendance);
              setAttendance(null);
            }}
          />
          {att > 0 && hasGross && (
            <span data-testid="per-head">
              /head{" "}
              {grossCurrencies
                .map(
                  (c) =>
                    `${symbolOf(c)}${((settlement.grossByCurrency[c] ?? 0) / att).toFixed(2)}`,
                )
                .join(" + ")}
            </span>
          )}
        </div>
        <div className="flex gap-2">
          {hasGross && (
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                localStorage.setItem(
                  "merchBreakdownOpen",
                  String(!breakdownOpen),
                );
                setBreakdownOpen(!breakdownOpen);
              }}
            >
              View breakdown
            </Button>
          )}
          <Button
            size="sm"
            disabled={!hasGross}
            onClick={() => setDialog("push")}
          >
            Push to Budget
          </Button>
        </div>
        {breakdownOpen && hasGross && <Breakdown settlement={settlement} />}
      </section>

      <section className="flex flex-col gap-2" aria-label="Inputs">
        <h2 className="text-lg font-semibold">Inputs</h2>
        <div className="flex flex-col gap-1 rounded border p-2">
          <div className="flex flex-wrap items-center gap-2">
            <h3 className="font-semibold">Sales</h3>
            <span
              className="flex-1 text-sm text-muted-foreground"
              data-testid="sales-summary"
            >
              {settlement.totalUnits > 0 ? (
                `${sums(card)} card · ${sums(cash)} cash · ${settlement.totalUnits} sold`
              ) : inv.items.length === 0 ? (
                <Link to={inventoryUrl}>Set up inventory first →</Link>
              ) : (
                "No sales yet"
              )}
            </span>
            <Button
              size="sm"
              disabled={inv.items.length === 0}
              title={
                inv.items.length
                  ? undefined
                  : "Add merch items in the inventory page first"
              }
              onClick={() => setDialog("sale")}
            >
              Add sale
            </Button>
            <Button
              size="sm"
              variant="outline"
              onClick={() => setDialog("upload")}
            >
              Upload card summary
            </Button>
            <NightlyExportMenu
              disabled={n.sales.length === 0 && inv.stock.length === 0}
              input={{
                tourName: String(tour.data?.name ?? ""),
                artistName: String(artist.data?.name ?? ""),
                artistLogoUrl:
                  (artist.data?.logo_url as string | undefined) ?? null,
                show: {
                  ...s,
                  attendance:
                    shownAttendance === "" ? null : Number(shownAttendance),
                },
                items: inv.items,
                stockRows: inv.stock,
                sales: n.sales,
                comps: n.comps,
                concessions: n.concessions,
                fees: n.fees,
                cardProcessor: processor,
              }}
            />
          </div>
          {n.sales.length > 0 && (
            <Button
              variant="ghost"
              size="sm"
              className="self-start"
              onClick={() => setSalesOpen(!salesOpen)}
            >
              {salesOpen ? "Hide" : "View"} {plural(n.sales.length, "sale")}
            </Button>
          )}
          {salesOpen &&
            n.sales.map((sale) => {
              const cur = String(sale.currency || "GBP").toUpperCase();
              return (
                <div
                  key={sale.id}
                  className="flex items-center gap-2 text-sm"
                  data-testid="sale-row"
                >
                  <div className="flex-1">
                    <span className="font-medium">
                      {String(
                        itemName(sale.item_id) ??
                          sale.item_name_raw ??
                          "(unknown item)",
                      )}
                      {sale.variant ? ` · ${String(sale.variant)}` : ""}
                    </span>
                    <span className="block text-xs text-muted-foreground">
                      {num(sale.quantity)} × {money(cur, num(sale.unit_price))}{" "}
                      · {sale.payment_method === "cash" ? "Cash" : "Card"} ·{" "}
                      {hhmm(sale.sold_at)}
                      {sale.source === "upload" ? " · from upload" : ""}
                    </span>
                  </div>
                  <span>
                    {money(
                      cur,
                      (Math.round(num(sale.unit_price) * 100) *
                        num(sale.quantity)) /
                        100,
                    )}
                  </span>
                  <Quiet
                    label="Delete sale (adds qty back to stock)"
                    onClick={() => void deleteSale(sale)}
                  >
                    ×
                  </Quiet>
                </div>
              );
            })}
        </div>

        <Section
          title="Comps"
          empty="No comps logged tonight"
          actions={<Quiet onClick={() => setDialog("comp")}>+ Add comp</Quiet>}
        >
          {n.comps.map((c) => (
            <div
              key={c.id}
              className="flex items-center gap-2 text-sm"
              data-testid="comp-row"
            >
              <div className="flex-1">
                ×{Math.abs(num(c.delta))}{" "}
                {String(itemName(c.item_id) ?? "Unknown item")}
                {c.variant ? ` · ${String(c.variant)}` : ""}
                {!!c.notes && (
                  <span className="block text-xs text-muted-foreground">
                    {String(c.notes)}
                  </span>
                )}
              </div>
              <Quiet label="Delete comp" onClick={() => void deleteComp(c)}>
                ×
              </Quiet>
            </div>
          ))}
        </Section>

        <Section
          title="Venue concessions"
          empty="No venue cut tonight"
          actions={
            <Quiet onClick={() => openOn("concession", null)}>
              + Add concession
            </Quiet>
          }
        >
          {n.concessions.map((c) => (
            <div
              key={c.id}
              className="flex items-center gap-2 text-sm"
              data-testid="concession-row"
            >
              <div className="flex-1">
                {c.structure === "percentage"
                  ? `${num(c.percentage)}% of gross`
                  : c.structure === "flat"
                    ? `${money(String(c.flat_currency || "GBP"), num(c.flat_amount))} flat`
                    : `${money(String(c.per_item_currency || "GBP"), num(c.per_item_amount))} per item`}
                {!!c.notes && (
                  <span className="block text-xs text-muted-foreground">
                    {String(c.notes)}
                  </span>
                )}
              </div>
              <Quiet onClick={() => openOn("concession", c)}>Edit</Quiet>
              <Quiet
                label="Delete concession"
                onClick={() =>
                  void deleteRow(
                    "MerchConcession",
                    c,
                    {
                      title: "Delete concession?",
                      message:
                        "This will remove the venue cut from tonight's settlement.",
                      confirmText: "Delete",
                    },
                    "Concession removed",
                  )
                }
              >
                ×
              </Quiet>
            </div>
          ))}
        </Section>

        <Section
          title="Seller fees"
          empty="No seller fees tonight"
          actions={
            <Quiet onClick={() => openOn("fee", null)}>+ Add seller</Quiet>
          }
        >
          {n.fees.map((f) => (
            <div
              key={f.id}
              className="flex items-center gap-2 text-sm"
              data-testid="fee-row"
            >
              <div className="flex-1">
                <span className="font-medium">
                  {String(f.seller_name ?? "")}
                </span>
                <span className="block text-xs text-muted-foreground">
                  {[
                    f.flat_amount !== null && f.flat_amount !== undefined
                      ? `${money(String(f.flat_currency || "GBP"), num(f.flat_amount))} flat`
                      : null,
                    f.percentage !== null && f.percentage !== undefined
                      ? `${num(f.percentage)}% commission`
                      : null,
                  ]
                    .filter(Boolean)
                    .join(" · ")}
                </span>
              </div>
              <Quiet onClick={() => openOn("fee", f)}>Edit</Quiet>
              <Quiet
                label="Remove seller fee"
                onClick={() =>
                  void deleteRow(
                    "MerchSellerFee",
                    f,
                    {
                      title: `Remove ${String(f.seller_name ?? "")}?`,
                      message:
                        "This will remove their fee from tonight's settlement.",
                      confirmText: "Remove",
                    },
                    "Seller fee removed",
                  )
                }
              >
                ×
              </Quiet>
            </div>
          ))}
        </Section>

        <Section
          title="Cash receipts"
          empty="No cash receipts issued tonight."
          actions={
            <>
              <Quiet
                onClick={() => {
                  setReceiptMode("customer_sale");
                  setDialog("receipt");
                }}
              >
                + Customer
              </Quiet>
              <Quiet
                onClick={() => {
                  setReceiptMode("seller_payment");
                  setDialog("receipt");
                }}
              >
                + Seller payment
              </Quiet>
            </>
          }
        >
          {n.receipts.map((r) => (
            <div
              key={r.id}
              className="flex items-center gap-2 text-sm"
              data-testid="receipt-row"
            >
              <div className="flex-1">
                {r.receipt_type === "seller_payment"
                  ? "Seller payment"
                  : "Customer sale"}{" "}
                · {money(String(r.currency || "GBP"), num(r.amount))}
                <span className="block text-xs text-muted-foreground">
                  {String(r.recipient_name || "(no name)")}
                  {r.description ? ` · ${String(r.description)}` : ""} ·{" "}
                  {hhmm(r.issued_at)}
                </span>
              </div>
              <Quiet
                label="Re-download receipt"
                onClick={() => void reprint(r)}
              >
                PDF
              </Quiet>
              <Quiet
                label="Delete receipt"
                onClick={() =>
                  void deleteRow(
                    "MerchCashReceipt",
                    r,
                    {
                      title: "Delete receipt?",
                      message:
                        "This removes the receipt from the tour record. The signatures on the saved PDF are untouched.",
                      confirmText: "Delete",
                    },
                    "Receipt removed",
                  )
                }
              >
                ×
              </Quiet>
            </div>
          ))}
        </Section>
      </section>

      <section className="flex flex-col gap-1" aria-label="Notes">
        <h2 className="text-lg font-semibold">
          Notes{" "}
          {savingNotes && (
            <span className="text-xs text-muted-foreground">Saving…</span>
          )}
        </h2>
        <Textarea
          aria-label="Notes"
          rows={4}
          placeholder="Anything noteworthy about tonight — stock runs, seller mistakes, promoter admin, cash handovers…"
          value={notes ?? String(s.merch_notes ?? "")}
          onChange={(e) => setNotes(e.target.value)}
          onBlur={() => void saveNotes()}
        />
      </section>

      <section className="flex flex-col gap-2" aria-label="Stock remaining">
        <div className="flex items-center gap-2">
          <h2 className="flex-1 text-lg font-semibold">Stock remaining</h2>
          <Link to={inventoryUrl} className="text-sm">
            Edit inventory →
          </Link>
        </div>
        {inv.items.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            No merch items set up yet. <Link to={inventoryUrl}>Add some</Link>{" "}
            from the inventory page.
          </p>
        ) : (
          <>
            <p className="text-sm text-muted-foreground">
              {stockLeft} of {stockStart} across{" "}
              {plural(inv.items.length, "item")}
            </p>
            {[...inv.items].sort(byName).map((item) => {
              const rows = inv.stock.filter((r) => r.item_id === item.id);
              const start = rows.reduce(
                (a, r) => a + num(r.starting_quantity),
                0,
              );
              const left = rows.reduce(
                (a, r) => a + num(r.quantity_on_hand),
                0,
              );
              const low = start > 0 && Math.round((left / start) * 100) < 20;
              return (
                <div
                  key={item.id}
                  className="flex items-center gap-2 text-sm"
                  data-testid="stock-item"
                >
                  <ItemPicture item={item} />
                  <div className="flex-1">
                    <span className="font-medium">
                      {String(item.name ?? "")}
                    </span>
                    <span className="block text-xs text-muted-foreground">
                      {variantsOf(item).join(" · ")}
                    </span>
                  </div>
                  {start > 0 ? (
                    <span>
                      <span
                        className={
                          low ? "font-semibold text-red-600" : "font-semibold"
                        }
                      >
                        {left}
                      </span>{" "}
                      of {start}
                    </span>
                  ) : (
                    <span className="text-muted-foreground">no stock set</span>
                  )}
                </div>
              );
            })}
          </>
        )}
      </section>

      <ManualSaleDialog
        open={dialog === "sale"}
        onOpenChange={(o) => !o && setDialog(null)}
        {...nightProps}
      />
      <UploadSalesDialog
        open={dialog === "upload"}
        onOpenChange={(o) => !o && setDialog(null)}
        {...nightProps}
      />
      <CompDialog
        open={dialog === "comp"}
        onOpenChange={(o) => !o && setDialog(null)}
        {...nightProps}
      />
      <ConcessionDialog
        open={dialog === "concession"}
        onOpenChange={(o) => !o && setDialog(null)}
        tourId={tourId}
        tourDateId={showId}
        concession={editing}
      />
      <SellerFeeDialog
        open={dialog === "fee"}
        onOpenChange={(o) => !o && setDialog(null)}
        tourId={tourId}
        tourDateId={showId}
        fee={editing}
      />
      {tour.data && (
        <CardFeeDialog
          open={dialog === "card"}
          onOpenChange={(o) => !o && setDialog(null)}
          tour={tour.data}
        />
      )}
      <CashReceiptDialog
        open={dialog === "receipt"}
        onOpenChange={(o) => !o && setDialog(null)}
        mode={receiptMode}
        tourDateId={showId}
        tourDate={s}
        tour={tour.data ?? null}
        artist={artist.data ?? null}
      />
      <PushDialog
        open={dialog === "push"}
        onOpenChange={(o) => !o && setDialog(null)}
        tour={tour.data ?? null}
        tourDate={s}
        sales={n.sales}
        concessions={n.concessions}
        sellerFees={n.fees}
        cardProcessor={processor}
        cashReceipts={n.receipts}
      />
      <ScheduleDialog
        open={dialog === "schedule"}
        onOpenChange={(o) => !o && setDialog(null)}
        show={s}
      />
    </div>
  );
}

function Breakdown({
  settlement,
}: {
  settlement: ReturnType<typeof calcSettlement>;
}) {
  const rows = breakdownRows(settlement);
  const withCard = rows.some((r) => r.card > 0);
  return (
    <table className="text-sm" data-testid="breakdown">
      <thead>
        <tr>
          <th className="text-left">Currency</th>
          <th>Gross</th>
          <th>Venue cut</th>
          <th>Seller fees</th>
          {withCard && <th>Card fees</th>}
          <th>Net</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.currency}>
            <td>{r.currency}</td>
            <td className="text-right">{money(r.currency, r.gross)}</td>
            <td className="text-right">−{money(r.currency, r.venue)}</td>
            <td className="text-right">−{money(r.currency, r.fees)}</td>
            {withCard && (
              <td className="text-right">−{money(r.currency, r.card)}</td>
            )}
            <td
              className={`text-right font-semibold ${r.net < 0 ? "text-red-600" : ""}`}
            >
              {money(r.currency, r.net)}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
