import { memo, useEffect, useState } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { Input } from "../../kit";
import {
  ICON_ROOT,
  loadManifest,
  type CatalogueItem,
  type CatalogueManifest,
} from "../stagePlot/catalogue";

function Item({
  item,
  onPick,
}: {
  item: CatalogueItem;
  onPick: (i: CatalogueItem) => void;
}) {
  return (
    <button
      type="button"
      className="flex flex-col items-center rounded p-1 text-xs hover:bg-slate-700"
      onClick={() => onPick(item)}
      title={item.label}
    >
      <img
        src={ICON_ROOT + item.file}
        alt=""
        className="h-10 w-10 object-contain"
      />
      <span>{item.label}</span>
    </button>
  );
}

/** The catalogue: a search over every item, else the categories, collapsed, with their counts. */
export const IconPalette = memo(function IconPalette({
  onPick,
}: {
  onPick: (i: CatalogueItem) => void;
}) {
  const [manifest, setManifest] = useState<CatalogueManifest | null>(null);
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState<Set<string>>(new Set());
  useEffect(() => {
    let alive = true;
    loadManifest(true).then(
      (m) => alive && setManifest(m),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);
  if (!manifest)
    return <p className="p-2 text-sm text-slate-400">Loading icons…</p>;
  const q = search.trim().toLowerCase();
  const found = q
    ? manifest.categories
        .flatMap((c) => c.items)
        .filter((i) => i.label.toLowerCase().includes(q))
    : null;
  const toggle = (id: string) =>
    setOpen((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  return (
    <div
      className="flex max-h-[520px] flex-col gap-2 overflow-y-auto"
      data-testid="icon-palette"
    >
      <Input
        placeholder="Search icons..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {found ? (
        found.length ? (
          <div className="grid grid-cols-3 gap-1">
            {found.map((i) => (
              <Item key={i.id} item={i} onPick={onPick} />
            ))}
          </div>
        ) : (
          <p className="text-sm text-slate-400">No icons found</p>
        )
      ) : (
        manifest.categories.map((c) => (
          <div key={c.id}>
            <button
              type="button"
              className="flex w-full items-center gap-1 text-sm font-medium"
              onClick={() => toggle(c.id)}
            >
              {open.has(c.id) ? (
                <ChevronDown className="h-4 w-4" />
              ) : (
                <ChevronRight className="h-4 w-4" />
              )}
              {c.label}{" "}
              <span className="text-slate-400">({c.items.length})</span>
            </button>
            {open.has(c.id) && (
              <div className="grid grid-cols-3 gap-1">
                {c.items.map((i) => (
                  <Item key={i.id} item={i} onPick={onPick} />
                ))}
              </div>
            )}
          </div>
        ))
      )}
    </div>
  );
});
