// The merch inventory page's parts: its folding sections, an item's row (which owns its
// delete) and the tour's show dates.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { Link } from "react-router";
import { Button, createPageUrl, toast, useConfirm } from "../../kit";
import { StorageImage } from "../../sync";
import { merchRepo as repo, refreshMerch, type Inventory } from "../data";
import { variantsOf, type Row } from "../inventory";
import { num, symbolOf } from "../money";
import { messageOf, plural } from "./ui";

const readOpen = (key: string) => localStorage.getItem(key) !== "false";

export function Foldable({
  storageKey,
  title,
  count,
  children,
}: {
  storageKey: string;
  title: string;
  count: string;
  children: React.ReactNode;
}) {
  const [open, setOpen] = useState(() => readOpen(storageKey));
  return (
    <section className="rounded-lg border p-3">
      <button
        type="button"
        className="flex w-full items-center gap-2 text-left"
        aria-expanded={open}
        onClick={() => {
          localStorage.setItem(storageKey, String(!open));
          setOpen(!open);
        }}
      >
        <h2 className="text-lg font-semibold">{title}</h2>
        <span className="text-sm text-muted-foreground">· {count}</span>
      </button>
      {open && <div className="mt-3 flex flex-col gap-2">{children}</div>}
    </section>
  );
}

export const initialOf = (name: unknown) =>
  (String(name ?? "").trim()[0] ?? "M").toUpperCase();

export function ItemPicture({ item }: { item: Row }) {
  return item.image_url ? (
    <StorageImage
      src={String(item.image_url)}
      alt=""
      className="h-10 w-10 rounded object-cover"
    />
  ) : (
    <span className="flex h-10 w-10 items-center justify-center rounded bg-muted font-semibold">
      {initialOf(item.name)}
    </span>
  );
}

const shortDay = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
  timeZone: "UTC",
});

/** One item of the inventory: opens the editor on a click; adjusts its stock or deletes it. */
export function MerchItemRow({
  item,
  inventory,
  tourId,
  onEdit,
  onAdjust,
}: {
  item: Row;
  inventory: Inventory;
  tourId: string;
  onEdit: (item: Row) => void;
  onAdjust: (item: Row) => void;
}) {
  const qc = useQueryClient();
  const confirm = useConfirm();
  const deleteItem = async () => {
    const ok = await confirm({
      title: "Delete merch item",
      message: `Delete "${String(item.name ?? "")}"? Prices and stock for it will be removed too.`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      for (const p of inventory.prices.filter((p) => p.item_id === item.id))
        await repo("MerchPrice").delete(p.id);
      for (const s of inventory.stock.filter((s) => s.item_id === item.id))
        await repo("MerchStock").delete(s.id);
      await repo("MerchItem").delete(item.id);
      await refreshMerch(qc, tourId);
      toast({ title: "Item deleted" });
    } catch (e) {
      toast({
        title: "Could not delete item",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  const vs = variantsOf(item);
  const defaults = inventory.prices
    .filter((p) => p.item_id === item.id && !p.variant)
    .sort((a, b) => String(a.currency).localeCompare(String(b.currency)))
    .map((p) => `${symbolOf(String(p.currency))}${num(p.amount).toFixed(0)}`);
  const rows = inventory.stock.filter((s) => s.item_id === item.id);
  const start = rows.reduce((s, r) => s + num(r.starting_quantity), 0);
  const onHand = rows.reduce((s, r) => s + num(r.quantity_on_hand), 0);
  return (
    <div
      data-testid="merch-item"
      className="flex cursor-pointer items-center gap-3 rounded border p-2"
      onClick={() => onEdit(item)}
    >
      <ItemPicture item={item} />
      <div className="flex-1">
        <p className="font-medium">{String(item.name ?? "")}</p>
        <p className="text-xs text-muted-foreground">
          {vs.length ? vs.join(" · ") : "no variants"}
        </p>
        <p className="text-xs">{defaults.join(" · ")}</p>
      </div>
      {start > 0 && (
        <div className="text-right text-sm" data-testid="item-stock">
          <span className="font-semibold">{onHand}</span>{" "}
          <span className="text-muted-foreground">of {start}</span>
        </div>
      )}
      <Button
        size="sm"
        variant="outline"
        onClick={(e) => {
          e.stopPropagation();
          onAdjust(item);
        }}
      >
        Adjust stock
      </Button>
      <Button
        size="sm"
        variant="ghost"
        onClick={(e) => {
          e.stopPropagation();
          return deleteItem();
        }}
      >
        Delete item
      </Button>
    </div>
  );
}

/** The tour's show dates, each a link to that night's merch. */
export function MerchShowList({ showDates }: { showDates: Row[] }) {
  return (
    <Foldable
      storageKey="merchShowsOpen"
      title="Shows"
      count={plural(showDates.length, "date")}
    >
      <p className="text-xs text-muted-foreground">
        Tap a date to see its merch overview (stock remaining + tonight&apos;s
        revenue).
      </p>
      {showDates.map((d) => {
        const day = d.date
          ? shortDay.format(
              new Date(`${String(d.date).slice(0, 10)}T00:00:00Z`),
            )
          : "";
        const venue = String(d.venue_name ?? "");
        return (
          <Link
            key={d.id}
            data-testid="merch-show-link"
            to={`${createPageUrl("MerchShow")}?tourDateId=${d.id}`}
            className="rounded border p-2 hover:bg-accent"
          >
            <span className="font-medium">
              {day}
              {venue ? ` · ${venue}` : ""}
            </span>
            {!!d.name && d.name !== venue && (
              <span className="block text-xs text-muted-foreground">
                {String(d.name)}
              </span>
            )}
          </Link>
        );
      })}
    </Foldable>
  );
}
