// The road list's sign-in: who the user is and, for a non-admin, their artist permissions, with
// an 8-second limit after which the page shows the failure instead of waiting on.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { createLogger } from "../data/logger";
import { auth } from "../identity";
import { api } from "../sync";

const log = createLogger("OnTheRoad");
type Row = Record<string, unknown> & { id: string };
export type Init = "booting" | "ready" | "error";
export interface RoadUser {
  email?: string | null;
  role?: string;
}

export function useRoadSignIn() {
  const navigate = useNavigate();
  const [init, setInit] = useState<Init>("booting");
  const [initError, setInitError] = useState("");
  const [permsLoaded, setPermsLoaded] = useState(false);
  const [user, setUser] = useState<RoadUser | null>(null);
  const [perms, setPerms] = useState<Row[]>([]);

  useEffect(() => {
    let done = false;
    const timer = setTimeout(() => {
      if (done) return;
      setInit("error");
      setInitError("Authentication timeout after 8 seconds");
      setPermsLoaded(true);
    }, 8_000);
    void (async () => {
      try {
        if (!(await auth.isAuthenticated())) {
          navigate("/landing");
          return;
        }
        const me = (await auth.me()) as { email?: string; role?: string };
        setUser(me);
        if (me?.role !== "admin")
          setPerms(
            (await api.entities.ArtistUserPermission.filter({
              user_email: me?.email,
            }).catch((e) => {
              log.error("permissions read failed", e);
              return [];
            })) as Row[],
          );
        setInit("ready");
      } catch (e) {
        log.error("Init error:", e);
        setInit("error");
        setInitError(
          e instanceof Error && e.message
            ? e.message
            : "Failed to authenticate",
        );
      } finally {
        done = true;
        clearTimeout(timer);
        setPermsLoaded(true);
      }
    })();
    return () => clearTimeout(timer);
  }, [navigate]);

  /** Back to signing in, as the debug panel's "Retry Init" does before it reloads. */
  const restart = () => {
    setInit("booting");
    setUser(null);
  };
  return { init, initError, permsLoaded, user, perms, restart };
}
