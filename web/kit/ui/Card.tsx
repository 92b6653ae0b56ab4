import { forwardRef, type HTMLAttributes } from "react";
import { cn } from "./cn";

type DivProps = HTMLAttributes<HTMLDivElement>;

function section(name: string, recipe: string) {
  const C = forwardRef<HTMLDivElement, DivProps>(
    ({ className, ...props }, ref) => (
      <div ref={ref} className={cn(recipe, className)} {...props} />
    ),
  );
  C.displayName = name;
  return C;
}

export const Card = section(
  "Card",
  "rounded-xl border bg-card text-card-foreground shadow",
);
export const CardHeader = section(
  "CardHeader",
  "flex flex-col space-y-1.5 p-6",
);
export const CardTitle = section(
  "CardTitle",
  "font-semibold leading-none tracking-tight",
);
export const CardDescription = section(
  "CardDescription",
  "text-sm text-muted-foreground",
);
export const CardContent = section("CardContent", "p-6 pt-0");
export const CardFooter = section("CardFooter", "flex items-center p-6 pt-0");
