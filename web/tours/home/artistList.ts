import {
  messageOf,
  normalizedEmail,
  type ArtistLink,
  type ArtistRecord,
  type HomeLogger,
  type HomeUser,
} from "./types";

/**
 * The artist list of the Home page.
 *
 * Invariants:
 *  [L1] Once a non-empty list was shown, no later empty answer or failure empties the grid;
 *       only a non-empty answer replaces it.
 *  [L2] One run at a time: a trigger that arrives while a run is in flight is dropped.
 *  [L3] The list holds each artist id once and is sorted by name (locale-aware).
 *  [L4] Only artists the user owns or is linked to (membership or permission) are shown, by
 *       the local pass and the server pass alike.
 */
export interface ArtistListDeps {
  clearHydrationState(tables: string[]): void;
  /** Local pass: every local `Artist` record. */
  listLocalArtists(): Promise<ArtistRecord[]>;
  /** Local pass: the user's local `ArtistMember` records. */
  listLocalMemberships(userId: string): Promise<ArtistLink[]>;
  /** Local pass: the local `ArtistUserPermission` records of the e-mail (any letter case). */
  listLocalPermissions(email: string): Promise<ArtistLink[]>;
  canReachNetwork(): boolean;
  browserOnline(): boolean;
  /** True when the backend client holds a session. */
  hasSession(): Promise<boolean>;
  /** Asks the backend client to refresh its session; true when one came back. */
  refreshSession(): Promise<boolean>;
  /** Server reads; each may throw (it then counts as an empty list). */
  fetchOwnedArtists(email: string): Promise<ArtistRecord[]>;
  fetchMemberships(userId: string): Promise<ArtistLink[]>;
  fetchPermissions(email: string): Promise<ArtistLink[]>;
  /** Server read of artists by id; a failure fails the attempt. */
  fetchArtistsByIds(ids: string[]): Promise<ArtistRecord[]>;
  sleep(ms: number): Promise<void>;
  log: HomeLogger;
}

export const MAX_FETCH_ATTEMPTS = 3;
export const RETRY_STEP_MS = 2_000;

const collator =
  typeof Intl !== "undefined" ? new Intl.Collator(undefined) : null;

/** [L3] Sorted by name with a locale-aware comparison; the input is left alone. */
export function sortArtistsByName(
  artists: readonly ArtistRecord[],
): ArtistRecord[] {
  const name = (a: ArtistRecord) => (typeof a.name === "string" ? a.name : "");
  return [...artists].sort((a, b) =>
    collator
      ? collator.compare(name(a), name(b))
      : name(a).localeCompare(name(b)),
  );
}

/** [L3] Owned artists first, then the linked ones, one entry per id, sorted by name. */
export function mergeArtists(
  ...lists: readonly (readonly ArtistRecord[])[]
): ArtistRecord[] {
  const byId = new Map<string, ArtistRecord>();
  for (const list of lists) {
    for (const artist of list) {
      if (
        artist &&
        typeof artist.id === "string" &&
        artist.id !== "" &&
        !byId.has(artist.id)
      )
        byId.set(artist.id, artist);
    }
  }
  return sortArtistsByName([...byId.values()]);
}

/** The distinct non-empty artist ids the rows point at. */
export function linkedArtistIds(
  ...lists: readonly (readonly ArtistLink[])[]
): string[] {
  const ids = new Set<string>();
  for (const list of lists)
    for (const row of list)
      if (typeof row?.artist_id === "string" && row.artist_id)
        ids.add(row.artist_id);
  return [...ids];
}

/**
 * [L4] The local artists the user owns (by e-mail, ignoring case and blanks) or is linked to by
 * a membership or an artist permission, so the first pass already shows what the server pass
 * will, and offline shows it at all.
 */
export function reachableLocalArtists(
  artists: readonly ArtistRecord[],
  email: string,
  memberships: readonly ArtistLink[],
  permissions: readonly ArtistLink[] = [],
): ArtistRecord[] {
  const me = normalizedEmail(email);
  const memberOf = new Set(linkedArtistIds(memberships, permissions));
  return artists.filter(
    (a) =>
      (me !== "" && normalizedEmail(a.owner_email) === me) ||
      memberOf.has(a.id),
  );
}

/** [L1] What the grid shows after an answer arrives. */
export function nextGrid(
  shown: boolean,
  current: ArtistRecord[],
  answer: ArtistRecord[],
): { list: ArtistRecord[]; shown: boolean } {
  if (answer.length > 0) return { list: answer, shown: true };
  return shown ? { list: current, shown } : { list: [], shown };
}

export interface ArtistListView {
  /** Puts a list on the screen. */
  show(list: ArtistRecord[]): void;
  /** The list on the screen now. */
  current(): ArtistRecord[];
}

export interface ArtistListLoader {
  /** Runs the local pass and, when allowed, the server pass; "skipped" when not run. */
  run(
    user: HomeUser | null,
    signInComplete: boolean,
  ): Promise<"ran" | "skipped">;
  /** [L1] Whether a non-empty list was ever shown. */
  readonly shown: boolean;
  /** True while a run is in flight. */
  readonly running: boolean;
}

async function settle<T>(
  work: () => Promise<T[]>,
): Promise<{ rows: T[]; failed: boolean }> {
  try {
    const rows = await work();
    return { rows: Array.isArray(rows) ? rows : [], failed: false };
  } catch {
    return { rows: [], failed: true };
  }
}

export function createArtistListLoader(
  deps: ArtistListDeps,
  view: ArtistListView,
): ArtistListLoader {
  let running = false;
  let shown = false;
  const { log } = deps;

  const apply = (answer: ArtistRecord[]) => {
    const next = nextGrid(shown, view.current(), answer);
    shown = next.shown;
    view.show(next.list);
  };

  async function localPass(user: HomeUser, email: string): Promise<void> {
    try {
      deps.clearHydrationState(["artists", "artist_members"]);
      const artists = await deps.listLocalArtists();
      if (artists.length === 0) return;
      const [memberships, permissions] = await Promise.all([
        settle(() => deps.listLocalMemberships(String(user.id ?? ""))),
        settle(() => deps.listLocalPermissions(email)),
      ]);
      const mine = reachableLocalArtists(
        artists,
        email,
        memberships.rows,
        permissions.rows,
      );
      if (mine.length > 0) {
        log.log(`[Index] Showing ${mine.length} cached artists immediately`);
        apply(sortArtistsByName(mine));
      }
    } catch (e) {
      log.warn("[Index] Could not load cached artists:", messageOf(e));
    }
  }

  async function serverAttempt(
    user: HomeUser,
    email: string,
  ): Promise<ArtistRecord[]> {
    if (!(await deps.hasSession())) {
      if (!(await deps.refreshSession()))
        log.log("[Index] Could not refresh session");
    }
    const userId = String(user.id ?? "");
    const [owned, members, perms] = await Promise.all([
      settle(() => deps.fetchOwnedArtists(email)),
      settle(() => deps.fetchMemberships(userId)),
      settle(() => deps.fetchPermissions(email)),
    ]);
    // Each read alone counts as empty when it fails; when all three fail the backend was not
    // reached at all, and an empty answer would be a wrong one, so the attempt fails instead.
    if (owned.failed && members.failed && perms.failed)
      throw new Error("every artist read failed");
    log.log(
      `[Index] Server fetch - owned: ${owned.rows.length} memberships: ${members.rows.length} permissions: ${perms.rows.length}`,
    );
    const ids = linkedArtistIds(members.rows, perms.rows);
    const linked = ids.length > 0 ? await deps.fetchArtistsByIds(ids) : [];
    const merged = mergeArtists(owned.rows, linked);
    log.log(`[Index] Admin showing ${merged.length} artists`);
    return merged;
  }

  async function serverPass(user: HomeUser, email: string): Promise<void> {
    for (let attempt = 1; attempt <= MAX_FETCH_ATTEMPTS; attempt++) {
      try {
        apply(await serverAttempt(user, email));
        return;
      } catch (e) {
        log.warn(`[Index] Fetch attempt ${attempt} failed:`, messageOf(e));
        if (attempt < MAX_FETCH_ATTEMPTS && deps.canReachNetwork()) {
          const wait = attempt * RETRY_STEP_MS;
          log.log(`[Index] Retrying in ${wait}ms...`);
          await deps.sleep(wait);
          continue;
        }
        break;
      }
    }
    log.warn("[Index] All attempts failed, keeping cached artists");
  }

  return {
    get shown() {
      return shown;
    },
    get running() {
      return running;
    },
    async run(user, signInComplete) {
      if (running) return "skipped"; // [L2]
      if (!user || !user.email) return "skipped";
      running = true;
      try {
        log.log(
          "[Index] fetchArtists called, online:",
          deps.browserOnline(),
          user.email,
          signInComplete,
        );
        const email = normalizedEmail(user.email);
        await localPass(user, email);
        if (deps.canReachNetwork() && signInComplete)
          await serverPass(user, email);
        return "ran";
      } finally {
        running = false;
      }
    },
  };
}
