// The merch night's inputs: sales, comps, the venue's concessions, seller fees and cash
// receipts, each a panel with its list, its deletes and the dialog that adds to it.
import { useQueryClient } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import { Link } from "react-router";
import { Button, savePdf, savedOrThrow, toast, useConfirm } from "../../kit";
import type { Row } from "../inventory";
import {
  merchRepo as repo,
  refreshMerch,
  removeComp,
  removeSale,
  type Inventory,
  type Night,
} from "../data";
import { money, num, symbolOf } from "../money";
import type { calcSettlement, cardProcessorOf } from "../settlement";
import { receiptPdf } from "../receipts";
import { loadLogo } from "../logo";
import {
  CompDialog,
  ManualSaleDialog,
  UploadSalesDialog,
} from "./SalesDialogs";
import {
  CashReceiptDialog,
  ConcessionDialog,
  SellerFeeDialog,
  type ReceiptMode,
} from "./SettlementDialogs";
import { NightlyExportMenu } from "./NightlyExport";
import { plural } from "./ui";
import { toastFailure } from "./FormFields";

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
  onClick: () => unknown;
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

/** What every panel of the night reads: the show, its tour's stock and the night's rows. */
export interface NightPanel {
  tourId: string;
  showId: string;
  inv: Inventory;
  night: Night;
}

const itemNameIn = (inv: Inventory) => (id: unknown) =>
  inv.items.find((i) => i.id === id)?.name;

/** Refreshes the night after a write. */
function useRefresh({ tourId, showId }: NightPanel) {
  const qc = useQueryClient();
  return () => refreshMerch(qc, tourId, showId);
}

/** Deletes a row after the user confirms, then refreshes the night. */
function useDeleteRow(panel: NightPanel) {
  const confirm = useConfirm();
  const refresh = useRefresh(panel);
  return async (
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
}

const nightProps = ({ tourId, showId, inv }: NightPanel) => ({
  tourId,
  tourDateId: showId,
  items: inv.items,
  stockRows: inv.stock,
});

function SalesPanel({
  panel,
  show: s,
  tour,
  artist,
  attendance,
  settlement,
  processor,
  inventoryUrl,
}: {
  panel: NightPanel;
  show: Row;
  tour: Row | null;
  artist: Row | null;
  /** The attendance as shown, which the nightly export carries. */
  attendance: string;
  settlement: ReturnType<typeof calcSettlement>;
  processor: ReturnType<typeof cardProcessorOf>;
  inventoryUrl: string;
}) {
  const { inv, night: n } = panel;
  const confirm = useConfirm();
  const refresh = useRefresh(panel);
  const itemName = itemNameIn(inv);
  const [open, setOpen] = useState<"sale" | "upload" | null>(null);
  const [salesOpen, setSalesOpen] = useState(false);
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
  return (
    <>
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
            onClick={() => setOpen("sale")}
          >
            Add sale
          </Button>
          <Button size="sm" variant="outline" onClick={() => setOpen("upload")}>
            Upload card summary
          </Button>
          <NightlyExportMenu
            disabled={n.sales.length === 0 && inv.stock.length === 0}
            input={{
              tourName: String(tour?.name ?? ""),
              artistName: String(artist?.name ?? ""),
              artistLogoUrl: (artist?.logo_url as string | undefined) ?? null,
              show: {
                ...s,
                attendance: attendance === "" ? null : Number(attendance),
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
                    {num(sale.quantity)} × {money(cur, num(sale.unit_price))} ·{" "}
                    {sale.payment_method === "cash" ? "Cash" : "Card"} ·{" "}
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
                  onClick={() => deleteSale(sale)}
                >
                  ×
                </Quiet>
              </div>
            );
          })}
      </div>
      <ManualSaleDialog
        open={open === "sale"}
        onOpenChange={(o) => !o && setOpen(null)}
        {...nightProps(panel)}
      />
      <UploadSalesDialog
        open={open === "upload"}
        onOpenChange={(o) => !o && setOpen(null)}
        {...nightProps(panel)}
      />
    </>
  );
}

function CompsPanel({ panel }: { panel: NightPanel }) {
  const { inv, night: n } = panel;
  const confirm = useConfirm();
  const refresh = useRefresh(panel);
  const itemName = itemNameIn(inv);
  const [open, setOpen] = useState(false);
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
  return (
    <>
      <Section
        title="Comps"
        empty="No comps logged tonight"
        actions={<Quiet onClick={() => setOpen(true)}>+ Add comp</Quiet>}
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
            <Quiet label="Delete comp" onClick={() => deleteComp(c)}>
              ×
            </Quiet>
          </div>
        ))}
      </Section>
      <CompDialog
        open={open}
        onOpenChange={(o) => !o && setOpen(false)}
        {...nightProps(panel)}
      />
    </>
  );
}

/** The open state of a dialog that adds a row or edits the one it was opened on. */
function useEditor() {
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<Row | null>(null);
  const openOn = (row: Row | null) => {
    setEditing(row);
    setOpen(true);
  };
  return { open, setOpen, editing, openOn };
}

function ConcessionsPanel({ panel }: { panel: NightPanel }) {
  const n = panel.night;
  const deleteRow = useDeleteRow(panel);
  const { open, setOpen, editing, openOn } = useEditor();
  return (
    <>
      <Section
        title="Venue concessions"
        empty="No venue cut tonight"
        actions={<Quiet onClick={() => openOn(null)}>+ Add concession</Quiet>}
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
            <Quiet onClick={() => openOn(c)}>Edit</Quiet>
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
      <ConcessionDialog
        open={open}
        onOpenChange={(o) => !o && setOpen(false)}
        tourId={panel.tourId}
        tourDateId={panel.showId}
        concession={editing}
      />
    </>
  );
}

function FeesPanel({ panel }: { panel: NightPanel }) {
  const n = panel.night;
  const deleteRow = useDeleteRow(panel);
  const { open, setOpen, editing, openOn } = useEditor();
  return (
    <>
      <Section
        title="Seller fees"
        empty="No seller fees tonight"
        actions={<Quiet onClick={() => openOn(null)}>+ Add seller</Quiet>}
      >
        {n.fees.map((f) => (
          <div
            key={f.id}
            className="flex items-center gap-2 text-sm"
            data-testid="fee-row"
          >
            <div className="flex-1">
              <span className="font-medium">{String(f.seller_name ?? "")}</span>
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
            <Quiet onClick={() => openOn(f)}>Edit</Quiet>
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
      <SellerFeeDialog
        open={open}
        onOpenChange={(o) => !o && setOpen(false)}
        tourId={panel.tourId}
        tourDateId={panel.showId}
        fee={editing}
      />
    </>
  );
}

function ReceiptsPanel({
  panel,
  show: s,
  tour,
  artist,
}: {
  panel: NightPanel;
  show: Row;
  tour: Row | null;
  artist: Row | null;
}) {
  const n = panel.night;
  const deleteRow = useDeleteRow(panel);
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<ReceiptMode>("customer_sale");
  const reprint = async (r: Row) => {
    try {
      const { doc, fileName } = await receiptPdf({
        receipt: r,
        tour,
        artist,
        show: s,
        issuerSignature: null,
        recipientSignature: null,
        logo: await loadLogo(artist?.logo_url),
      });
      await savedOrThrow(savePdf(doc, fileName));
    } catch (e) {
      toastFailure("Could not re-print receipt", e);
    }
  };
  return (
    <>
      <Section
        title="Cash receipts"
        empty="No cash receipts issued tonight."
        actions={
          <>
            <Quiet
              onClick={() => {
                setMode("customer_sale");
                setOpen(true);
              }}
            >
              + Customer
            </Quiet>
            <Quiet
              onClick={() => {
                setMode("seller_payment");
                setOpen(true);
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
            <Quiet label="Re-download receipt" onClick={() => reprint(r)}>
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
      <CashReceiptDialog
        open={open}
        onOpenChange={(o) => !o && setOpen(false)}
        mode={mode}
        tourDateId={panel.showId}
        tourDate={s}
        tour={tour}
        artist={artist}
      />
    </>
  );
}

export function InputsSection(props: Parameters<typeof SalesPanel>[0]) {
  const { panel, show, tour, artist } = props;
  return (
    <section className="flex flex-col gap-2" aria-label="Inputs">
      <h2 className="text-lg font-semibold">Inputs</h2>
      <SalesPanel {...props} />
      <CompsPanel panel={panel} />
      <ConcessionsPanel panel={panel} />
      <FeesPanel panel={panel} />
      <ReceiptsPanel panel={panel} show={show} tour={tour} artist={artist} />
    </section>
  );
}
