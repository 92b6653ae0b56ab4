import { useCallback, useEffect, useRef, useState } from "react";

/**
 * A dialog's form filled from stored data. It is filled anew when the dialog opens or `identity`
 * (what the form edits) changes. When the same data is read again while the dialog is open
 * (another user's save arriving, a reconnect), the fields edited here keep what was typed and
 * the others follow the store, so neither side's change is lost.
 *
 * `stored` must keep its identity between renders while the data is unchanged (memoise it).
 */
export function useStoredForm<F extends object>(
  open: boolean,
  identity: string,
  stored: F,
): [F, (change: Partial<F>) => void] {
  const [form, setForm] = useState(stored);
  const edited = useRef(new Set<keyof F>());
  const shown = useRef<string | null>(null);
  useEffect(() => {
    if (!open) {
      shown.current = null;
      return;
    }
    if (identity !== shown.current) {
      shown.current = identity;
      edited.current = new Set();
      setForm(stored);
      return;
    }
    setForm((typed) => {
      const next = { ...stored };
      for (const k of edited.current) next[k] = typed[k];
      return next;
    });
  }, [open, identity, stored]);
  const patch = useCallback((change: Partial<F>) => {
    for (const k of Object.keys(change)) edited.current.add(k as keyof F);
    setForm((f) => ({ ...f, ...change }));
  }, []);
  return [form, patch];
}
