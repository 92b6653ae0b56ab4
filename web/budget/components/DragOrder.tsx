import { GripVertical } from "lucide-react";
import {
  useEffect,
  useMemo,
  useState,
  type DragEvent,
  type ReactNode,
} from "react";
import { num } from "../../money";

type Ordered = { id: string } & Record<string, unknown>;

/**
 * Moves the item at `from` to `to`; the new list and the `order` each moved line must take
 * (its index, for every line whose index now differs from its stored order). Group rows (ids
 * not of one line) keep theirs.
 */
export function reorder<T extends Ordered>(
  items: readonly T[],
  from: number,
  to: number,
): { next: T[]; changes: [string, number][] } {
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  const changes = next.flatMap((l, i): [string, number][] =>
    l.is_group !== true && num(l.order) !== i ? [[l.id, i]] : [],
  );
  return { next, changes };
}

/**
 * A section's local order of its lines for dragging: a drop reorders it at once and writes the
 * new `order` values without waiting for them. The lines themselves stay the latest given, so
 * edits show; the local order is dropped once the given order has caught up with it, or when
 * lines come or go.
 */
export function useDragOrder<T extends Ordered>(
  lines: readonly T[],
  onUpdate?: (id: string, changes: Record<string, unknown>) => Promise<unknown>,
) {
  const [local, setLocal] = useState<string[] | null>(null);
  const [from, setFrom] = useState<number | null>(null);
  const given = lines.map((l) => l.id).join("\u0000");
  useEffect(() => {
    setLocal((ids) => {
      if (!ids) return ids;
      const same =
        [...ids].sort().join("\u0000") ===
        given.split("\u0000").sort().join("\u0000");
      return same && ids.join("\u0000") !== given ? ids : null;
    });
  }, [given]);
  const items = useMemo(() => {
    if (!local) return lines;
    const byId = new Map(lines.map((l) => [l.id, l]));
    const out = local.flatMap((id) => byId.get(id) ?? []);
    return out.length === lines.length ? out : lines;
  }, [lines, local]);

  const drop = (to: number) => {
    if (from === null || from === to) return;
    const { next, changes } = reorder(items, from, to);
    setLocal(next.map((l) => l.id));
    setFrom(null);
    for (const [id, order] of changes) void onUpdate?.(id, { order });
  };
  const rowProps = (i: number) => ({
    "data-testid": "line-row",
    ...(onUpdate && {
      onDragOver: (e: DragEvent) => e.preventDefault(),
      onDrop: (e: DragEvent) => {
        e.preventDefault();
        drop(i);
      },
    }),
  });
  const handle = (i: number) =>
    onUpdate && items[i]?.is_group !== true ? (
      <span
        draggable
        role="button"
        title="Drag to reorder"
        data-testid="drag-handle"
        className="mt-3 cursor-grab text-muted-foreground"
        onDragStart={(e) => {
          e.dataTransfer.effectAllowed = "move";
          e.dataTransfer.setData("text/plain", String(i));
          setFrom(i);
        }}
        onDragEnd={() => setFrom(null)}
      >
        <GripVertical className="h-4 w-4" />
      </span>
    ) : null;
  /** Item i's row: its handle beside the content, taking drops. */
  const row = (i: number, children: ReactNode) => (
    <div key={items[i]?.id} className="flex items-start gap-1" {...rowProps(i)}>
      {handle(i)}
      <div className="min-w-0 flex-1">{children}</div>
    </div>
  );
  return { items, row };
}
