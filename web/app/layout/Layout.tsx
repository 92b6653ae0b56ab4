import { createLogger } from "../../data/logger";
import { useCallback, useEffect, useState } from "react";
import { Outlet, useLocation } from "react-router";
import { isNativePlatform } from "../../data";
import {
  ConflictResolver,
  SyncStatusBanner,
  syncAllUserData,
} from "../../sync";
import { AdminDiagnostics } from "./AdminDiagnostics";
import { Footer } from "./Footer";
import { Header } from "./Header";
import { rememberRoute } from "./lastRoute";
import { saveLightModeOnProfile } from "./layoutServices";
import { PullToRefresh } from "../../kit/PullToRefresh";
import { SideMenu } from "./SideMenu";
import { SignOutDialog } from "../../identity";
import { TasksPanelSlot } from "./TasksPanelSlot";
import {
  applyLightMode,
  storeAndAnnounceLightMode,
  THEME_CHANGE_EVENT,
} from "../../kit/theme";
import { UpdatePrompt } from "../update/UpdatePrompt";
import { useLayoutUser } from "./useLayoutUser";
import { useMembershipFeed } from "./useMembershipFeed";

const logger = createLogger("Layout");

const WIDE_QUERY = "(min-width: 768px)";
export const OPEN_TASKS_EVENT = "quelvarsuite:openTasks";

function useWideWindow(): boolean {
  const [wide, setWide] = useState(() => window.matchMedia(WIDE_QUERY).matches);
  useEffect(() => {
    const mq = window.matchMedia(WIDE_QUERY);
    const on = () => setWide(mq.matches);
    mq.addEventListener("change", on);
    return () => mq.removeEventListener("change", on);
  }, []);
  return wide;
}

/** The frame around every signed-in page. */
export default function Layout() {
  const location = useLocation();
  const {
    user,
    isAdmin,
    isTeamOwner,
    isSuperAdmin,
    unread,
    lightMode,
    setLightMode,
  } = useLayoutUser();
  const wide = useWideWindow();
  const [tasksOpen, setTasksOpen] = useState(false);
  const [sideMenuOpen, setSideMenuOpen] = useState(false);
  const [signOutOpen, setSignOutOpen] = useState(false);
  useMembershipFeed(user);

  const toggleTheme = useCallback(() => {
    const next = !lightMode;
    setLightMode(next);
    applyLightMode(next, "gradient");
    storeAndAnnounceLightMode(next);
    void saveLightModeOnProfile(next).catch((e) =>
      logger.warn("Failed to save light mode preference:", e),
    );
  }, [lightMode, setLightMode]);

  useEffect(() => {
    const onTheme = (e: Event) => {
      const light = Boolean(
        (e as CustomEvent<{ lightMode: boolean }>).detail?.lightMode,
      );
      setLightMode(light);
      applyLightMode(light, "gradient");
    };
    const onOpenTasks = () => setTasksOpen(true);
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "j") {
        e.preventDefault();
        setTasksOpen((o) => !o);
      }
    };
    window.addEventListener(THEME_CHANGE_EVENT, onTheme);
    window.addEventListener(OPEN_TASKS_EVENT, onOpenTasks);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener(THEME_CHANGE_EVENT, onTheme);
      window.removeEventListener(OPEN_TASKS_EVENT, onOpenTasks);
      window.removeEventListener("keydown", onKey);
    };
  }, [setLightMode]);

  useEffect(() => {
    window.scrollTo(0, 0);
  }, [location.pathname]);

  useEffect(() => {
    rememberRoute(location.pathname + location.search);
  }, [location.pathname, location.search]);

  PullToRefresh(async () => {
    if (user && navigator.onLine) await syncAllUserData(user.id);
  });

  useEffect(() => {
    if (!isNativePlatform()) return;
    let startX = 0,
      startY = 0;
    const onStart = (e: TouchEvent) => {
      startX = e.touches[0].clientX;
      startY = e.touches[0].clientY;
    };
    const onEnd = (e: TouchEvent) => {
      const t = e.changedTouches[0];
      const dx = t.clientX - startX;
      if (startX <= 30 && dx > 80 && Math.abs(t.clientY - startY) < dx / 2)
        window.history.back();
    };
    window.addEventListener("touchstart", onStart, { passive: true });
    window.addEventListener("touchend", onEnd);
    return () => {
      window.removeEventListener("touchstart", onStart);
      window.removeEventListener("touchend", onEnd);
    };
  }, []);

  const onHome = location.pathname === "/" || location.pathname === "/index";
  const showHeader = user !== null || !onHome;
  return (
    <div
      data-testid="layout"
      className={`flex min-h-screen flex-col ${lightMode ? "text-slate-900" : "text-slate-100"}`}
    >
      {showHeader && (
        <Header
          user={user}
          isAdmin={isAdmin}
          isTeamOwner={isTeamOwner}
          isSuperAdmin={isSuperAdmin}
          unread={unread}
          lightMode={lightMode}
          wide={wide}
          onToggleTheme={toggleTheme}
          onOpenTasks={() => setTasksOpen((o) => !o)}
          onOpenSideMenu={() => setSideMenuOpen(true)}
          onSignOut={() => setSignOutOpen(true)}
        />
      )}
      {/* The path of the page drawn: while the next page's code loads, the address already
          names it but the last page is still shown. */}
      <main className="flex-1" data-path={location.pathname}>
        <Outlet />
      </main>
      {user && <Footer isAdmin={isAdmin} isSuperAdmin={isSuperAdmin} />}
      {/* Last in the column: its room below the footer keeps the page's end above it. */}
      <SyncStatusBanner lightMode={lightMode} />
      <SideMenu
        open={sideMenuOpen}
        onOpenChange={setSideMenuOpen}
        user={user}
        isAdmin={isAdmin}
        lightMode={lightMode}
        onToggleTheme={toggleTheme}
        onOpenTasks={() => setTasksOpen(true)}
        onSignOut={() => setSignOutOpen(true)}
      />
      <SignOutDialog open={signOutOpen} onOpenChange={setSignOutOpen} />
      <ConflictResolver />
      <UpdatePrompt />
      {user && (
        <TasksPanelSlot
          open={tasksOpen}
          onClose={() => setTasksOpen(false)}
          lightMode={lightMode}
        />
      )}
      {user?.role === "admin" && <AdminDiagnostics user={user} />}
    </div>
  );
}
