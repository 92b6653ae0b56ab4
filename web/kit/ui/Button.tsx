import { Slot } from "@radix-ui/react-slot";
import { cva, type VariantProps } from "class-variance-authority";
import {
  forwardRef,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type MouseEvent,
} from "react";
import { ArrowLeft } from "lucide-react";
import { cn } from "./cn";

export const buttonVariants = cva(
  "inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium transition-colors focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        default:
          "bg-primary text-primary-foreground shadow hover:bg-primary/90",
        destructive:
          "bg-destructive text-destructive-foreground shadow-sm hover:bg-destructive/90",
        outline:
          "border border-input bg-background shadow-sm hover:bg-accent hover:text-accent-foreground",
        secondary:
          "bg-secondary text-secondary-foreground shadow-sm hover:bg-secondary/80",
        ghost: "hover:bg-accent hover:text-accent-foreground",
        // On the dark page the filled violet is too dark for text: links take a lighter shade.
        link: "text-primary underline-offset-4 hover:underline dark:text-violet-300",
      },
      size: {
        default: "h-9 px-4 py-2",
        sm: "h-8 rounded-md px-3 text-xs",
        lg: "h-10 rounded-md px-8",
        icon: "h-9 w-9",
      },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export interface ButtonProps
  extends
    Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onClick">,
    VariantProps<typeof buttonVariants> {
  asChild?: boolean;
  /** A press; when it gives a promise, the button takes no other press until it settles. */
  onClick?: (e: MouseEvent<HTMLButtonElement>) => unknown;
}

/**
 * A button's press that starts work (a save, a send) runs once at a time: a second press while
 * the first one's promise runs (a double click) is dropped, and the button is disabled meanwhile.
 * The guard is a ref, so two presses within one render both see the first one running.
 */
function useOncePress(onClick: ButtonProps["onClick"]) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const press = onClick
    ? (e: MouseEvent<HTMLButtonElement>) => {
        if (running.current) {
          e.preventDefault();
          return;
        }
        const result = onClick(e);
        if (!(result instanceof Promise)) return;
        running.current = true;
        setBusy(true);
        // A failure stays the caller's to report: only the guard is released here.
        void result.finally(() => {
          running.current = false;
          setBusy(false);
        });
      }
    : undefined;
  return { press, busy };
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(
  (
    { className, variant, size, asChild = false, onClick, disabled, ...props },
    ref,
  ) => {
    const Comp = asChild ? Slot : "button";
    const { press, busy } = useOncePress(onClick);
    return (
      <Comp
        ref={ref}
        className={cn(buttonVariants({ variant, size }), className)}
        onClick={press}
        disabled={disabled || busy}
        aria-busy={busy || undefined}
        {...props}
      />
    );
  },
);
Button.displayName = "Button";

/** A page header's back arrow: an icon button named "Back" for screen readers. */
export function BackButton({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="ghost" size="icon" aria-label="Back" onClick={onClick}>
      <ArrowLeft className="h-4 w-4" />
    </Button>
  );
}
