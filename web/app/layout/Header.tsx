import { ListTodo, Menu, MessageCircle, Moon, Sun } from "lucide-react";
import { Link } from "react-router";
import { SyncQueueIndicator } from "../../sync";
import type { LayoutUser } from "./layoutServices";
import { ModulesMenu } from "./ModulesMenu";
import { UserMenu } from "./UserMenu";

interface Props {
  user: LayoutUser | null;
  isAdmin: boolean;
  isTeamOwner: boolean;
  isSuperAdmin: boolean;
  unread: number;
  lightMode: boolean;
  wide: boolean;
  onToggleTheme: () => void;
  onOpenTasks: () => void;
  onOpenSideMenu: () => void;
  onSignOut: () => void;
}

export function Header(p: Props) {
  const link = p.lightMode
    ? "text-slate-700 hover:text-slate-900"
    : "text-slate-300 hover:text-white";
  return (
    // Opaque: a translucent bar relied on a backdrop blur to hide the page scrolling under it,
    // which WebKitGTK does not draw without accelerated compositing, so the page showed through.
    <header
      data-testid="app-header"
      className={`sticky top-0 z-30 border-b ${p.lightMode ? "border-slate-200 bg-white" : "border-slate-800 bg-slate-950"}`}
    >
      <div className="mx-auto flex h-14 max-w-7xl items-center gap-3 px-4">
        <Link to="/" className="flex items-center gap-2 font-semibold">
          <img src="/logo.png" alt="" className="h-7 w-7 rounded" />
          <span className={p.lightMode ? "text-slate-900" : "text-white"}>
            Quelvar Suite
          </span>
        </Link>
        <nav className="ml-auto flex items-center gap-3 text-sm">
          {p.wide && (
            <Link className={link} to="/">
              Home
            </Link>
          )}
          {p.wide && (p.isAdmin || p.isTeamOwner) && (
            <Link className={link} to="/artist-management">
              Artists
            </Link>
          )}
          {p.wide && p.user && (
            <ModulesMenu isAdmin={p.isAdmin} className={link} />
          )}
          {p.wide && p.isSuperAdmin && (
            <Link className={link} to="/user-management">
              Users
            </Link>
          )}
          {p.wide && (
            <button
              type="button"
              title="To-do list (⌘J)"
              aria-label="To-do list"
              className={link}
              onClick={p.onOpenTasks}
            >
              <ListTodo className="h-5 w-5" />
            </button>
          )}
          {p.wide && (
            <button
              type="button"
              data-testid="theme-toggle"
              title={
                p.lightMode ? "Switch to Dark Mode" : "Switch to Light Mode"
              }
              aria-label={
                p.lightMode ? "Switch to Dark Mode" : "Switch to Light Mode"
              }
              className={link}
              onClick={p.onToggleTheme}
            >
              {p.lightMode ? (
                <Moon className="h-5 w-5" />
              ) : (
                <Sun className="h-5 w-5" />
              )}
            </button>
          )}
          {!p.wide && (
            <button
              type="button"
              aria-label="Open menu"
              className={link}
              onClick={p.onOpenSideMenu}
            >
              <Menu className="h-5 w-5" />
            </button>
          )}
          {/* The sync pill and the unread badge come and go (the first sync after a sign-in
              shows and hides the pill); their places are kept, so the links to their left,
              in this right-aligned bar, do not jump under a pointer on its way to them. */}
          <span className="inline-flex w-8 justify-center">
            <SyncQueueIndicator lightMode={p.lightMode} compact />
          </span>
          <span className="inline-flex w-6 justify-center">
            {p.unread > 0 && (
              <Link
                to={p.isAdmin ? "/admin-messages" : "/messages"}
                title={p.isAdmin ? "Unread Messages" : "Support"}
                aria-label={p.isAdmin ? "Unread Messages" : "Support"}
                className={`relative ${link}`}
              >
                <MessageCircle className="h-5 w-5" />
                <span className="absolute -right-2 -top-2 rounded-full bg-red-600 px-1.5 text-[10px] font-bold text-white">
                  {p.unread}
                </span>
              </Link>
            )}
          </span>
          <UserMenu
            user={p.user}
            isSuperAdmin={p.isSuperAdmin}
            onSignOut={p.onSignOut}
          />
        </nav>
      </div>
    </header>
  );
}
