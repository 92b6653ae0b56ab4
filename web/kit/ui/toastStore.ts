import type { ReactNode } from "react";
import { failureWords } from "./failureWords";

/**
 * The store behind `useToast`: at most TOAST_LIMIT toasts, newest first.
 *
 *   toast() ──► open ──(timer | close button | dismiss)──► closed ──(REMOVE_DELAY_MS)──► removed
 *
 * Invariant 1: a toast is scheduled for removal at most once (`removalTimers`).
 * Invariant 2: `state.toasts.length <= TOAST_LIMIT` after every change.
 */
export const TOAST_LIMIT = 20;
export const REMOVE_DELAY_MS = 5_000;
export const AUTO_CLOSE_MS = 5_000;
export const AUTO_CLOSE_DESTRUCTIVE_MS = 10_000;

export type ToastVariant = "default" | "destructive";

export interface ToastInput {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  variant?: ToastVariant;
}

export interface ToastItem extends ToastInput {
  id: string;
  open: boolean;
}

type Listener = (toasts: ToastItem[]) => void;

let counter = 0;
let toasts: ToastItem[] = [];
const listeners = new Set<Listener>();
const removalTimers = new Map<string, ReturnType<typeof setTimeout>>();

function publish(next: ToastItem[]): void {
  toasts = next;
  for (const l of listeners) l(toasts);
}

function scheduleRemoval(id: string): void {
  if (removalTimers.has(id)) return; // invariant 1
  removalTimers.set(
    id,
    setTimeout(() => {
      removalTimers.delete(id);
      publish(toasts.filter((t) => t.id !== id));
    }, REMOVE_DELAY_MS),
  );
}

/** Closes one toast, or every toast when no id is given. */
export function dismiss(id?: string): void {
  const closing = toasts.filter((t) => id === undefined || t.id === id);
  if (closing.length === 0) return;
  closing.forEach((t) => scheduleRemoval(t.id));
  publish(
    toasts.map((t) =>
      id === undefined || t.id === id ? { ...t, open: false } : t,
    ),
  );
}

export function update(id: string, props: Partial<ToastInput>): void {
  publish(toasts.map((t) => (t.id === id ? { ...t, ...props } : t)));
}

const plain = (text: ReactNode): ReactNode =>
  typeof text === "string" ? failureWords(text) : text;

export function toast(input: ToastInput): {
  id: string;
  dismiss: () => void;
  update: (p: Partial<ToastInput>) => void;
} {
  const id = String(++counter);
  // Every failure the app tells is said here: a request left unanswered is said in words.
  const said =
    input.variant === "destructive"
      ? {
          ...input,
          title: plain(input.title),
          description: plain(input.description),
        }
      : input;
  publish([{ ...said, id, open: true }, ...toasts].slice(0, TOAST_LIMIT)); // invariant 2
  setTimeout(
    () => dismiss(id),
    input.variant === "destructive" ? AUTO_CLOSE_DESTRUCTIVE_MS : AUTO_CLOSE_MS,
  );
  return { id, dismiss: () => dismiss(id), update: (p) => update(id, p) };
}

export function getToasts(): ToastItem[] {
  return toasts;
}

export function subscribeToasts(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
