import { Link } from "react-router";
import {
  Sheet,
  SheetContent,
  SheetHeader,
  SheetTitle,
} from "../../kit/ui/Sheet";
import type { LayoutUser } from "./layoutServices";
import {
  ACCOUNT_ITEMS,
  MODULE_ITEMS,
  visibleItems,
  type NavItem,
} from "./navigationItems";

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  user: LayoutUser | null;
  isAdmin: boolean;
  lightMode: boolean;
  onToggleTheme: () => void;
  onOpenTasks: () => void;
  onSignOut: () => void;
}

/** Narrow windows only; the dialog primitive closes it on Escape or outside clicks and locks scrolling. */
export function SideMenu({
  open,
  onOpenChange,
  user,
  isAdmin,
  lightMode,
  onToggleTheme,
  onOpenTasks,
  onSignOut,
}: Props) {
  const item =
    "block w-full rounded-md px-3 py-2 text-left hover:bg-slate-500/20";
  const close = () => onOpenChange(false);
  const links = (items: NavItem[]) =>
    items.map((i) => (
      <Link key={i.to} className={item} to={i.to} onClick={close}>
        {i.label}
      </Link>
    ));
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent
        side="right"
        className={
          lightMode ? "bg-white text-slate-900" : "bg-slate-900 text-white"
        }
      >
        <SheetHeader>
          <SheetTitle>Menu</SheetTitle>
        </SheetHeader>
        <nav className="mt-4 flex flex-col gap-1">
          <Link className={item} to="/" onClick={close}>
            Home
          </Link>
          <button
            type="button"
            className={item}
            onClick={() => {
              close();
              onOpenTasks();
            }}
          >
            To-do list
          </button>
          <button type="button" className={item} onClick={onToggleTheme}>
            {lightMode ? "Dark Mode" : "Light Mode"}
          </button>
          {user && links(visibleItems(MODULE_ITEMS, isAdmin))}
          {links(visibleItems(ACCOUNT_ITEMS, isAdmin))}
        </nav>
        {user && (
          <div className="mt-6 border-t border-slate-500/30 pt-4 text-sm">
            <div className="font-medium">{user.full_name || user.email}</div>
            <div className="text-slate-400">{user.email}</div>
          </div>
        )}
        <button
          type="button"
          className="mt-6 w-full rounded-md border border-red-500 px-3 py-2 text-red-500"
          onClick={() => {
            close();
            onSignOut();
          }}
        >
          Sign Out
        </button>
      </SheetContent>
    </Sheet>
  );
}
