// An item's variants in the item editor: the chips to order and edit them, and their prices.
import { Input } from "../../kit";
import type { PriceRow } from "../itemWrites";

/**
 * The variants as chips, in order: dragged or moved left and right, removed, and added from the
 * field after them (Enter or comma; Backspace in an empty field removes the last).
 */
export function VariantChips({
  id,
  variants,
  onVariants,
  draft,
  onDraft,
}: {
  id: string;
  variants: string[];
  onVariants: (v: string[]) => void;
  /** The variant being typed. */
  draft: string;
  onDraft: (d: string) => void;
}) {
  const addVariant = () => {
    const v = draft.trim();
    if (v && !variants.includes(v)) onVariants([...variants, v]);
    onDraft("");
  };
  const move = (i: number, by: number) => {
    const next = [...variants];
    const [v] = next.splice(i, 1);
    next.splice(i + by, 0, v!);
    onVariants(next);
  };
  return (
    <div className="flex flex-wrap items-center gap-1">
      {variants.map((v, i) => (
        <span
          key={v}
          className="flex items-center gap-1 rounded border px-2 text-sm"
          data-testid="variant-chip"
          draggable
          onDragStart={(e) =>
            e.dataTransfer.setData("text/x-variant", String(i))
          }
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            const from = Number(e.dataTransfer.getData("text/x-variant"));
            if (Number.isInteger(from) && from !== i) move(from, i - from);
          }}
        >
          {v}
          <button
            type="button"
            aria-label="Move left"
            disabled={i === 0}
            onClick={() => move(i, -1)}
          >
            ‹
          </button>
          <button
            type="button"
            aria-label="Move right"
            disabled={i === variants.length - 1}
            onClick={() => move(i, 1)}
          >
            ›
          </button>
          <button
            type="button"
            aria-label="Remove"
            onClick={() => onVariants(variants.filter((x) => x !== v))}
          >
            ×
          </button>
        </span>
      ))}
      <Input
        id={id}
        className="w-40"
        placeholder={variants.length ? "" : "S, M, L, XL…"}
        value={draft}
        onChange={(e) => onDraft(e.target.value)}
        onBlur={addVariant}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === ",") {
            e.preventDefault();
            addVariant();
          } else if (e.key === "Backspace" && !draft && variants.length)
            onVariants(variants.slice(0, -1));
        }}
      />
    </div>
  );
}

/** A price per variant and currency; a blank cell uses the default price shown in it. */
export function VariantPriceOverrides({
  variants,
  prices,
  overrides,
  onOverrides,
}: {
  variants: string[];
  prices: PriceRow[];
  overrides: Record<string, Record<string, string>>;
  onOverrides: (o: Record<string, Record<string, string>>) => void;
}) {
  const defaultCurrencies = prices.map((p) => p.currency).filter(Boolean);
  return (
    <div className="flex flex-col gap-1">
      <p className="text-sm font-medium">Per-variant overrides</p>
      {variants.map((v) => (
        <div key={v} className="flex items-center gap-2">
          <span className="w-16 text-sm">{v}</span>
          {defaultCurrencies.map((cur) => (
            <Input
              key={cur}
              aria-label={`${v} ${cur}`}
              type="number"
              step="0.01"
              className="w-24"
              placeholder={
                prices.find((p) => p.currency === cur)?.amount || "—"
              }
              value={overrides[v]?.[cur] ?? ""}
              onChange={(e) => {
                const next = { ...(overrides[v] ?? {}) };
                if (e.target.value === "") delete next[cur];
                else next[cur] = e.target.value;
                onOverrides({ ...overrides, [v]: next });
              }}
            />
          ))}
        </div>
      ))}
    </div>
  );
}
