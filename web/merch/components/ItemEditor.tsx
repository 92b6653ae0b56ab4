// The item editor: name, photo, ordered variants, prices per currency (with per-variant
// overrides) and starting stock.
import { useEffect, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button, Input, toast, Field } from "../../kit";
import { createLogger } from "../../data/logger";
import { api, StorageImage } from "../../sync";
import { MERCH_CURRENCIES, num } from "../money";
import { variantsOf, type Row } from "../inventory";
import { refreshMerch, type Inventory } from "../data";
import { saveItem, type PriceRow } from "../itemWrites";
import { CurrencySelect, MerchDialog, messageOf } from "./ui";
import { VariantChips, VariantPriceOverrides } from "./VariantChips";

const log = createLogger("MerchDashboard");

export function ItemEditor({
  open,
  onOpenChange,
  item,
  tourId,
  artistId,
  inventory,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  item: Row | null;
  tourId: string;
  artistId: string | null;
  inventory: Inventory;
}) {
  const qc = useQueryClient();
  const [name, setName] = useState("");
  const [image, setImage] = useState<string | null>(null);
  const [variants, setVariants] = useState<string[]>([]);
  const [draft, setDraft] = useState("");
  const [prices, setPrices] = useState<PriceRow[]>([]);
  const [perVariant, setPerVariant] = useState(false);
  const [overrides, setOverrides] = useState<
    Record<string, Record<string, string>>
  >({});
  const [stock, setStock] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    const mine = inventory.prices.filter((p) => item && p.item_id === item.id);
    const defaults = mine.filter((p) => !p.variant);
    setName(String(item?.name ?? ""));
    setImage((item?.image_url as string) ?? null);
    setVariants(variantsOf(item));
    setDraft("");
    setPrices(
      defaults.length
        ? defaults.map((p) => ({
            id: p.id,
            currency: String(p.currency),
            amount: String(p.amount ?? ""),
          }))
        : [{ currency: "GBP", amount: "" }],
    );
    const ov: Record<string, Record<string, string>> = {};
    for (const p of mine.filter((p) => p.variant)) {
      ov[String(p.variant)] = {
        ...ov[String(p.variant)],
        [String(p.currency)]: String(p.amount),
      };
    }
    setOverrides(ov);
    setPerVariant(Object.keys(ov).length > 0);
    const st: Record<string, string> = {};
    if (item)
      for (const s of inventory.stock.filter((s) => s.item_id === item.id))
        st[String(s.variant ?? "")] = String(num(s.starting_quantity));
    setStock(st);
  }, [open, item, inventory]);

  const pickImage = async (file: File | undefined) => {
    if (!file) return;
    try {
      const r = await api.integrations.Core.UploadFile({ file });
      const url = r.file_url || r.url;
      if (!url) throw new Error("Upload returned no URL");
      setImage(url);
    } catch (e) {
      toast({
        title: "Image upload failed",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed) {
      toast({ title: "Give the item a name first", variant: "destructive" });
      return;
    }
    setSaving(true);
    try {
      await saveItem({
        item,
        name: trimmed,
        image,
        variants,
        prices,
        perVariant,
        overrides,
        stock,
        tourId,
        artistId,
        inventory,
      });
      await refreshMerch(qc, tourId);
      toast({ title: item ? "Item updated" : "Item added" });
      onOpenChange(false);
    } catch (e) {
      log.error("[MerchDashboard] Save failed:", e);
      toast({
        title: "Could not save item",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setSaving(false);
    }
  };

  const usedCurrencies = prices.map((p) => p.currency);
  return (
    <MerchDialog
      open={open}
      onOpenChange={onOpenChange}
      title={item ? "Edit merch item" : "Add merch item"}
      wide
      footer={
        <>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={!name.trim() || saving} onClick={() => save()}>
            {saving ? "Saving…" : item ? "Save changes" : "Add item"}
          </Button>
        </>
      }
    >
      <div className="flex items-center gap-3">
        <label className="flex h-20 w-20 cursor-pointer items-center justify-center overflow-hidden rounded border text-xs text-muted-foreground">
          {image ? (
            <StorageImage
              src={image}
              alt=""
              className="h-full w-full object-cover"
            />
          ) : (
            "Photo"
          )}
          <input
            type="file"
            accept="image/*"
            className="hidden"
            onChange={(e) => void pickImage(e.target.files?.[0])}
          />
        </label>
        {image && (
          <Button variant="ghost" size="sm" onClick={() => setImage(null)}>
            Remove image
          </Button>
        )}
      </div>
      <Field
        label="Item name"
        note="A photo helps your merch seller find the right item quickly on busy nights."
      >
        {(id) => (
          <Input
            id={id}
            autoFocus
            placeholder="e.g. Tour tee — Black"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        )}
      </Field>
      <Field
        label="Variants"
        note="Sizes, colours or editions. Press Enter or comma to add. Leave empty for a single-variant item."
      >
        {(id) => (
          <VariantChips
            id={id}
            variants={variants}
            onVariants={setVariants}
            draft={draft}
            onDraft={setDraft}
          />
        )}
      </Field>
      <div className="flex flex-col gap-1">
        <p className="text-sm font-medium">
          {perVariant ? "Default price" : "Price per currency"}
        </p>
        <p className="text-xs text-muted-foreground">
          {perVariant
            ? "Applies to any variant without an override below."
            : "One row per currency. No auto-FX between them."}
        </p>
        {prices.map((p, i) => (
          <div
            key={i}
            className="flex items-center gap-2"
            data-testid="price-row"
          >
            <CurrencySelect
              value={p.currency}
              onChange={(c) =>
                setPrices(
                  prices.map((x, j) => (j === i ? { ...x, currency: c } : x)),
                )
              }
            />
            <Input
              aria-label="Price"
              type="number"
              step="0.01"
              placeholder="25.00"
              className="w-28"
              value={p.amount}
              onChange={(e) =>
                setPrices(
                  prices.map((x, j) =>
                    j === i ? { ...x, amount: e.target.value } : x,
                  ),
                )
              }
            />
            <Button
              variant="ghost"
              size="sm"
              aria-label="Remove this currency"
              disabled={prices.length <= 1}
              onClick={() => setPrices(prices.filter((_, j) => j !== i))}
            >
              ×
            </Button>
          </div>
        ))}
        <Button
          variant="outline"
          size="sm"
          className="self-start"
          onClick={() =>
            setPrices([
              ...prices,
              {
                currency:
                  MERCH_CURRENCIES.find((c) => !usedCurrencies.includes(c)) ??
                  "",
                amount: "",
              },
            ])
          }
        >
          + Currency
        </Button>
      </div>
      {variants.length > 0 && (
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={perVariant}
            onChange={(e) => setPerVariant(e.target.checked)}
          />
          Different price per variant
          <span className="text-xs text-muted-foreground">
            (leave a cell blank to use the default above)
          </span>
        </label>
      )}
      {perVariant && variants.length > 0 && (
        <VariantPriceOverrides
          variants={variants}
          prices={prices}
          overrides={overrides}
          onOverrides={setOverrides}
        />
      )}
      <div className="flex flex-col gap-1">
        <p className="text-sm font-medium">Starting stock</p>
        <p className="text-xs text-muted-foreground">
          How many of each {variants.length ? "variant" : "this item"}{" "}
          you&apos;re starting the tour with. Leave blank if you don&apos;t want
          to track it yet.
        </p>
        <div className="flex flex-wrap gap-2">
          {(variants.length ? variants : [""]).map((v) => (
            <label key={v} className="flex items-center gap-1 text-sm">
              {v}
              <Input
                aria-label={v ? `Starting stock ${v}` : "Starting stock"}
                type="number"
                min="0"
                step="1"
                placeholder="0"
                className="w-20"
                value={stock[v] ?? ""}
                onChange={(e) => setStock({ ...stock, [v]: e.target.value })}
              />
            </label>
          ))}
        </div>
      </div>
    </MerchDialog>
  );
}
