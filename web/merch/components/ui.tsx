// Small labelled controls and the dialog frame shared by the merchandise dialogs.
import type { ReactNode } from "react";
import {
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../kit";
import { MERCH_CURRENCIES, symbolOf } from "../money";

export const selectClass =
  "flex h-9 rounded-md border border-input bg-background px-2 text-sm";

export function CurrencySelect({
  value,
  onChange,
  label = "Currency",
}: {
  value: string;
  onChange: (c: string) => void;
  label?: string;
}) {
  return (
    <>
      <select
        aria-label={label}
        className={selectClass}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      >
        {MERCH_CURRENCIES.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
      <span className="text-sm text-muted-foreground">{symbolOf(value)}</span>
    </>
  );
}

export function MerchDialog({
  open,
  onOpenChange,
  title,
  children,
  footer,
  wide,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  title: string;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className={
          wide
            ? "max-h-[90vh] max-w-2xl overflow-y-auto"
            : "max-h-[90vh] overflow-y-auto"
        }
        aria-describedby={undefined}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <div className="flex flex-col gap-3">{children}</div>
        {footer && (
          // Above the body: a rich-text editor's overflow must not cover the buttons.
          <DialogFooter className="relative z-10 bg-background">
            {footer}
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}

export const messageOf = (e: unknown) =>
  e instanceof Error ? e.message : String(e);

export const plural = (n: number, one: string, many = `${one}s`) =>
  `${n} ${n === 1 ? one : many}`;
