import { useCallback, useEffect, useRef, useState } from "react";
import { createLogger } from "../../data/logger";
import { clearHydrationState } from "../../sync";
import { createArtistListLoader, type ArtistListLoader } from "./artistList";
import { runBootFlow } from "./bootFlow";
import { artistListDeps, bootDeps } from "./homeDeps";
import {
  readInitialView,
  readStoredLightMode,
  writeView,
  type HomeView,
} from "./homeStorage";
import { offlinePlaceholderUser } from "./offlineUser";
import type { ArtistRecord, HomeLogger, HomeUser } from "./types";

/** A page that never leaves its spinner is worse than one that shows what it has. */
export const SAFETY_TIMEOUT_MS = 20_000;
const RERUN_AFTER_SYNC_MS = 100;
const RERUN_AFTER_LOGIN_MS = 50;

const log: HomeLogger = createLogger("Index");

export interface HomeSession {
  currentUser: HomeUser | null;
  artists: ArtistRecord[];
  busy: boolean;
  lightMode: boolean;
  view: HomeView;
  leavingId: string | null;
  /** Signed in without a backend session or local data (an offline sign-in on an emptied store). */
  withoutData: boolean;
  setView(view: HomeView): void;
  setLeavingId(id: string | null): void;
  removeArtist(id: string): void;
  continueOffline(): void;
}

/**
 * State and lifecycle of the Home page: boot flow at mount (and on "online" without a user),
 * the safety timeout, the artist list runs and the window events that re-run them.
 */
export function useHomeSession(navigate: (page: string) => void): HomeSession {
  const [currentUser, setCurrentUser] = useState<HomeUser | null>(null);
  const [artists, setArtists] = useState<ArtistRecord[]>([]);
  const [busy, setBusy] = useState(true);
  const [signInComplete, setSignInComplete] = useState(false);
  const [leavingId, setLeavingId] = useState<string | null>(null);
  // Signed in without a backend session or local data: only an online sign-in brings the data.
  const [withoutData, setWithoutData] = useState(false);
  const [lightMode, setLightMode] = useState(
    () => readStoredLightMode(globalThis.localStorage) === true,
  );
  const [view, setViewState] = useState<HomeView>(() =>
    readInitialView(globalThis.localStorage),
  );

  const artistsRef = useRef<ArtistRecord[]>([]);
  const userRef = useRef<HomeUser | null>(null);
  const signInRef = useRef(false);
  const busyRef = useRef(true);
  const aliveRef = useRef(true);
  const timersRef = useRef(new Set<ReturnType<typeof setTimeout>>());
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  userRef.current = currentUser;
  signInRef.current = signInComplete;
  busyRef.current = busy;

  const showArtists = useCallback((list: ArtistRecord[]) => {
    artistsRef.current = list;
    if (aliveRef.current) setArtists(list);
  }, []);

  const loaderRef = useRef<ArtistListLoader | null>(null);
  if (!loaderRef.current) {
    loaderRef.current = createArtistListLoader(artistListDeps(log), {
      show: showArtists,
      current: () => artistsRef.current,
    });
  }

  const later = useCallback((ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timersRef.current.delete(t);
      if (aliveRef.current) fn();
    }, ms);
    timersRef.current.add(t);
  }, []);

  /** Clears the sign-in-check flag and sets it again shortly after: the artist list runs again. */
  const rerunArtists = useCallback(
    (ms: number) => {
      setSignInComplete(false);
      later(ms, () => setSignInComplete(true));
    },
    [later],
  );

  const boot = useCallback(async () => {
    const outcome = await runBootFlow(bootDeps(log));
    if (!aliveRef.current) return;
    switch (outcome.kind) {
      case "landing":
        navigateRef.current("Landing");
        return;
      case "incomplete":
        setCurrentUser(outcome.user);
        setBusy(false);
        return;
      case "ready":
        setCurrentUser(outcome.user);
        setWithoutData(outcome.withoutData);
        setSignInComplete(true);
        if (outcome.lightMode !== undefined) setLightMode(outcome.lightMode);
        setBusy(false);
        return;
      case "recovered":
        setCurrentUser(outcome.user);
        setSignInComplete(true);
        setBusy(false);
        return;
      case "none":
        setCurrentUser(null);
        if (!loaderRef.current?.shown) showArtists([]);
        setBusy(false);
        if (outcome.redirectToLanding) navigateRef.current("Landing");
        return;
    }
  }, [showArtists]);

  // Boot, safety timeout and window events: once per mount.
  useEffect(() => {
    aliveRef.current = true;
    const timers = timersRef.current;
    void boot();
    const safety = setTimeout(() => {
      if (!busyRef.current) return;
      log.warn(
        `[Index] Safety timeout (${SAFETY_TIMEOUT_MS}ms) reached — showing the page with what is known`,
      );
      setSignInComplete(true);
      setBusy(false);
    }, SAFETY_TIMEOUT_MS);

    const onTheme = (e: Event) =>
      setLightMode(
        Boolean((e as CustomEvent<{ lightMode?: boolean }>).detail?.lightMode),
      );
    const onRefreshed = () => {
      log.log(
        "[Index] Offline data refreshed after reconnection, reloading artists",
      );
      rerunArtists(RERUN_AFTER_SYNC_MS);
    };
    const onSyncLike = (e: Event) => {
      if (
        e.type === "syncComplete" &&
        !(e as CustomEvent<{ success?: boolean }>).detail?.success
      )
        return;
      clearHydrationState(["artists", "artist_members", "artist_permissions"]);
      rerunArtists(RERUN_AFTER_SYNC_MS);
    };
    const onLoggedIn = () => {
      clearHydrationState([
        "artists",
        "artist_members",
        "artist_permissions",
        "profiles",
        "tours",
      ]);
      rerunArtists(RERUN_AFTER_LOGIN_MS);
    };
    const onOnline = () => {
      // A user without any data is looked at again too: a sign-in made offline on an emptied
      // device needs an online sign-in to bring the data.
      if (userRef.current && artistsRef.current.length > 0) return;
      log.log(
        userRef.current
          ? "[Index] Network back online with no data — re-running boot flow"
          : "[Index] Network back online with no currentUser — re-running boot flow",
      );
      void boot();
    };
    const onVisibility = () => {
      if (document.visibilityState !== "visible") return;
      const user = userRef.current;
      if (!user?.email || !signInRef.current) return;
      log.log("[Index] App resumed, refreshing artists");
      void loaderRef.current?.run(user, true);
    };
    const windowListeners: [string, EventListener][] = [
      ["themeChange", onTheme],
      ["offlineDataRefreshed", onRefreshed],
      ["syncComplete", onSyncLike],
      ["artistMembershipChanged", onSyncLike],
      ["userLoggedIn", onLoggedIn],
      ["online", onOnline],
    ];
    for (const [name, listener] of windowListeners)
      window.addEventListener(name, listener);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      aliveRef.current = false;
      clearTimeout(safety);
      for (const t of timers) clearTimeout(t);
      timers.clear();
      for (const [name, listener] of windowListeners)
        window.removeEventListener(name, listener);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [boot, rerunArtists]);

  // The artist list follows the user and the sign-in check. A re-run clears the check and sets
  // it again; the run for the cleared state is skipped, because it would hold the single-flight
  // guard (local pass only) and make the full run that follows 100 ms later be dropped.
  const lastRunUserRef = useRef<HomeUser | null>(null);
  useEffect(() => {
    if (!currentUser?.email) return;
    if (!signInComplete && lastRunUserRef.current === currentUser) return;
    lastRunUserRef.current = currentUser;
    void loaderRef.current?.run(currentUser, signInComplete);
  }, [currentUser, signInComplete]);

  return {
    currentUser,
    artists,
    busy,
    lightMode,
    view,
    leavingId,
    withoutData,
    setView: (next) => {
      setViewState(next);
      writeView(globalThis.localStorage, next);
    },
    setLeavingId,
    removeArtist: (id) =>
      showArtists(artistsRef.current.filter((a) => a.id !== id)),
    continueOffline: () => {
      setCurrentUser(offlinePlaceholderUser());
      setSignInComplete(true);
      setBusy(false);
    },
  };
}
