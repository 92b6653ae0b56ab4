import { useQuery } from "@tanstack/react-query";
import { ArrowLeft, FileText } from "lucide-react";
import { useMemo, useState } from "react";
import { useNavigate } from "react-router";
import {
  Button,
  Card,
  formatDate,
  getUrlParams,
  saveBlobToFile,
  openExternal,
  savedOrThrow,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { api, StorageImage } from "../../sync";
import { ReceiptViewer, viewableReceiptUrl } from "../components/ReceiptViewer";
import { useCardWindow } from "../cardWindow";
import { expenseDay, spentMoney, type ExpenseRow } from "../expenseMoney";
import {
  galleryFileName,
  galleryMoney,
  receiptGroups,
  sumsPerCurrency,
} from "../receiptGroups";

const log = createLogger("SharedReceipts");
// Computed once: a category may hold a thousand cards.
const CARD =
  "cursor-pointer rounded-xl border bg-card p-3 text-card-foreground shadow";
const CARD_SELECTED = `${CARD} ring-2 ring-primary`;
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

export default function SharedReceipts() {
  const tourId = getUrlParams().get("tourId") ?? "";
  const navigate = useNavigate();
  const [open, setOpen] = useState<string | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [viewing, setViewing] = useState<string | null>(null);
  const tour = useQuery({
    queryKey: ["road", "tour", tourId],
    queryFn: async () =>
      ((await api.entities.Tour.get(tourId)) as Record<
        string,
        unknown
      > | null) ?? null,
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });
  const expenses = useQuery({
    queryKey: ["road", "gallery", tourId],
    queryFn: async () =>
      (await api.entities.Expense.filter(
        { tour_id: tourId },
        "-expense_date",
      )) as ExpenseRow[],
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });
  const groups = useMemo(
    () => receiptGroups(expenses.data ?? []),
    [expenses.data],
  );

  if (!tourId) return <p className="p-8 text-center">Tour ID required</p>;
  if (tour.isLoading || expenses.isLoading)
    return <p className="p-8 text-center">Loading receipts...</p>;

  const total = groups.reduce((n, g) => n + g.receipts.length, 0);
  const group = groups.find((g) => g.key === open) ?? null;
  const allSelected =
    !!group && group.receipts.every((e) => selected.has(e.id));
  const toggle = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const downloadSelected = async () => {
    if (selected.size === 0) {
      window.alert("Please select receipts to download");
      return;
    }
    for (const e of expenses.data ?? []) {
      if (!selected.has(e.id) || !e.receipt_url) continue;
      const url = await viewableReceiptUrl(String(e.receipt_url));
      try {
        const res = await fetch(url);
        if (!res.ok) throw new Error(`Fetch ${res.status}`);
        await savedOrThrow(
          saveBlobToFile(await res.blob(), galleryFileName(e)),
        );
      } catch (err) {
        log.warn("receipt download failed, opening it instead", err);
        openExternal(url);
      }
      await pause(500);
    }
  };

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4">
      <div className="flex items-center gap-3">
        <Button
          variant="ghost"
          size="sm"
          title="Back"
          onClick={() =>
            navigate(`/on-the-road-dashboard?id=${encodeURIComponent(tourId)}`)
          }
        >
          <ArrowLeft className="h-4 w-4" />
        </Button>
        <div>
          <h1 className="text-2xl font-bold">
            {String(tour.data?.name || "Tour")} Receipts
          </h1>
          <p className="text-sm text-muted-foreground">
            {total} Receipts Available
          </p>
        </div>
      </div>
      {total === 0 ? (
        <p className="p-8 text-center">No receipts uploaded yet</p>
      ) : !group ? (
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {groups.map((g) => (
            <Card
              key={g.key}
              role="button"
              tabIndex={0}
              data-testid="receipt-category"
              className="cursor-pointer p-4"
              onClick={() => setOpen(g.key)}
            >
              <h3 className="font-semibold">{g.label}</h3>
              <p className="text-sm text-muted-foreground">
                {g.receipts.length}{" "}
                {g.receipts.length === 1 ? "receipt" : "receipts"}
              </p>
              {sumsPerCurrency(g.receipts).map((s) => (
                <div key={s} className="text-sm">
                  {s}
                </div>
              ))}
            </Card>
          ))}
        </div>
      ) : (
        <div className="grid gap-3">
          <div className="flex flex-wrap items-center gap-2">
            <Button
              variant="outline"
              size="sm"
              onClick={() => {
                setOpen(null);
                setSelected(new Set());
              }}
            >
              ← Back to categories
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() =>
                setSelected(
                  allSelected
                    ? new Set()
                    : new Set(group.receipts.map((e) => e.id)),
                )
              }
            >
              {allSelected ? "Deselect All" : "Select All"}
            </Button>
            <Button
              size="sm"
              disabled={selected.size === 0}
              onClick={() => downloadSelected()}
            >
              Download Selected ({selected.size})
            </Button>
          </div>
          <h2 id="receipt-group" className="font-semibold">
            {group.label} ({group.receipts.length})
          </h2>
          <ReceiptCards
            key={group.key}
            receipts={group.receipts}
            labelledBy="receipt-group"
            selected={selected}
            onToggle={toggle}
            onView={setViewing}
          />
        </div>
      )}
      {viewing && (
        <ReceiptViewer stored={viewing} onClose={() => setViewing(null)} />
      )}
    </div>
  );
}

/**
 * The cards of an open category. Only those in and near the view are drawn, so that opening a
 * category of a thousand receipts costs a screenful; each card says where it stands in the whole
 * list, for screen readers, which see only the drawn ones.
 */
function ReceiptCards({
  receipts,
  labelledBy,
  selected,
  onToggle,
  onView,
}: {
  receipts: readonly ExpenseRow[];
  labelledBy: string;
  selected: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onView: (url: string) => void;
}) {
  const { ref, from, to, style } = useCardWindow(receipts.length);
  return (
    <div
      ref={ref}
      role="list"
      aria-labelledby={labelledBy}
      className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3"
      style={style}
    >
      {receipts.slice(from, to).map((e, i) => {
        const url = String(e.receipt_url);
        const spent = spentMoney(e);
        return (
          <div
            key={e.id}
            role="listitem"
            aria-setsize={receipts.length}
            aria-posinset={from + i + 1}
            data-testid="receipt-card"
            aria-selected={selected.has(e.id)}
            className={selected.has(e.id) ? CARD_SELECTED : CARD}
            onClick={() => onToggle(e.id)}
          >
            <input
              type="checkbox"
              readOnly
              checked={selected.has(e.id)}
              aria-label="Select receipt"
            />
            <div className="group relative my-2 flex h-32 items-center justify-center overflow-hidden rounded bg-muted">
              {/\.pdf/i.test(url) ? (
                <FileText className="h-10 w-10" />
              ) : (
                <StorageImage
                  src={url}
                  alt=""
                  className="h-full w-full object-cover"
                />
              )}
              <button
                type="button"
                className="absolute inset-0 flex items-center justify-center bg-black/50 text-white opacity-0 group-hover:opacity-100"
                onClick={(ev) => {
                  ev.stopPropagation();
                  onView(url);
                }}
              >
                View Full Size
              </button>
            </div>
            <div className="font-medium">
              {String(e.name || e.description || "")}
            </div>
            {!!e.description && (
              <div className="text-sm">{String(e.description)}</div>
            )}
            <div className="text-sm text-muted-foreground">
              {formatDate(expenseDay(e))}{" "}
              {galleryMoney(spent.currency, spent.amount)}
            </div>
          </div>
        );
      })}
    </div>
  );
}
