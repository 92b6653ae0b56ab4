import * as TabsPrimitive from "@radix-ui/react-tabs";
import {
  createContext,
  forwardRef,
  useCallback,
  useContext,
  useId,
  useMemo,
  useState,
  type ComponentPropsWithoutRef,
  type ElementRef,
} from "react";
import { cn } from "./cn";

/**
 * The open tab and the ids that tie each tab to its panel. The panels are drawn here rather
 * than by the tab library: its panel reads the computed style of a panel as it mounts (to play
 * an exit animation, which ours do not have), and a panel mounting with a long list (a tour's
 * 500 expenses) forced the style of the whole new list in the middle of React's commit.
 */
interface TabsState {
  value: string;
  baseId: string;
  orientation: "horizontal" | "vertical";
}

const TabsStateContext = createContext<TabsState | null>(null);

const triggerId = (baseId: string, value: string) =>
  `${baseId}-trigger-${value}`;
const contentId = (baseId: string, value: string) =>
  `${baseId}-content-${value}`;

export const Tabs = forwardRef<
  ElementRef<typeof TabsPrimitive.Root>,
  ComponentPropsWithoutRef<typeof TabsPrimitive.Root>
>(({ value: valueProp, defaultValue, onValueChange, ...props }, ref) => {
  const [own, setOwn] = useState(defaultValue ?? "");
  const controlled = valueProp !== undefined;
  const value = controlled ? valueProp : own;
  const baseId = useId();
  const orientation = props.orientation ?? "horizontal";
  const change = useCallback(
    (next: string) => {
      if (!controlled) setOwn(next);
      onValueChange?.(next);
    },
    [controlled, onValueChange],
  );
  const state = useMemo(
    () => ({ value, baseId, orientation }),
    [value, baseId, orientation],
  );
  return (
    <TabsStateContext.Provider value={state}>
      <TabsPrimitive.Root
        ref={ref}
        value={value}
        onValueChange={change}
        {...props}
      />
    </TabsStateContext.Provider>
  );
});
Tabs.displayName = "Tabs";

function useTabsState(part: string): TabsState {
  const state = useContext(TabsStateContext);
  if (!state) throw new Error(`${part} must be used within Tabs`);
  return state;
}

export const TabsList = forwardRef<
  ElementRef<typeof TabsPrimitive.List>,
  ComponentPropsWithoutRef<typeof TabsPrimitive.List>
>(({ className, ...props }, ref) => (
  <TabsPrimitive.List
    ref={ref}
    className={cn(
      // A strip wider than its place scrolls inside itself, never the page.
      "inline-flex h-9 max-w-full items-center justify-start overflow-x-auto rounded-lg bg-muted p-1 text-muted-foreground",
      className,
    )}
    {...props}
  />
));
TabsList.displayName = "TabsList";

export const TabsTrigger = forwardRef<
  ElementRef<typeof TabsPrimitive.Trigger>,
  ComponentPropsWithoutRef<typeof TabsPrimitive.Trigger>
>(({ className, value, ...props }, ref) => {
  const { baseId } = useTabsState("TabsTrigger");
  return (
    <TabsPrimitive.Trigger
      ref={ref}
      value={value}
      id={triggerId(baseId, value)}
      aria-controls={contentId(baseId, value)}
      className={cn(
        "inline-flex shrink-0 items-center justify-center whitespace-nowrap rounded-md px-3 py-1 text-sm font-medium transition-all disabled:pointer-events-none disabled:opacity-50 data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow",
        className,
      )}
      {...props}
    />
  );
});
TabsTrigger.displayName = "TabsTrigger";

/**
 * A tab's panel, as the library draws it: always in the document, hidden and empty while its
 * tab is not open (unless `forceMount` keeps its content).
 */
export const TabsContent = forwardRef<
  HTMLDivElement,
  Omit<ComponentPropsWithoutRef<typeof TabsPrimitive.Content>, "asChild">
>(({ className, value, forceMount, children, ...props }, ref) => {
  const state = useTabsState("TabsContent");
  const selected = state.value === value;
  const present = Boolean(forceMount) || selected;
  return (
    <div
      data-state={selected ? "active" : "inactive"}
      data-orientation={state.orientation}
      role="tabpanel"
      aria-labelledby={triggerId(state.baseId, value)}
      hidden={!present}
      id={contentId(state.baseId, value)}
      tabIndex={0}
      {...props}
      ref={ref}
      className={cn("mt-2 focus-visible:outline-none", className)}
    >
      {present && children}
    </div>
  );
});
TabsContent.displayName = "TabsContent";
