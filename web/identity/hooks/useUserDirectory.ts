import { useCallback, useEffect, useState } from "react";
import { api } from "../../sync";
import { auth, type CurrentUser } from "../auth";
import { logger, messageOf } from "../logger";
import { isSuperAdminAsync } from "../permissions";
import { ensureAdminTeam } from "../teams";
import { mayManageUsers } from "../userDirectory";

export type Row = Record<string, unknown>;
/** The user directory's tables, as the administrators' pages read and write them. */
export const directoryEntities = () =>
  api.entities as unknown as Record<
    string,
    {
      list(): Promise<Row[]>;
      filter(c: Row): Promise<Row[]>;
      create(r: Row): Promise<Row>;
      update(id: string, c: Row): Promise<Row>;
      delete(id: string): Promise<void>;
    }
  >;
const E = directoryEntities;

/**
 * What the user-management page shows: the signed-in user, their admin team, whether they may
 * manage users, and the users, artist assignments, artists, team members and pending invites.
 * `reload` reads the lists again after a change.
 */
export function useUserDirectory() {
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [team, setTeam] = useState<Row | null>(null);
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const [profiles, setProfiles] = useState<Row[]>([]);
  const [permissions, setPermissions] = useState<Row[]>([]);
  const [artists, setArtists] = useState<Row[]>([]);
  const [teamEmails, setTeamEmails] = useState<string[]>([]);
  const [invites, setInvites] = useState<Row[]>([]);

  const refresh = useCallback(async (t: Row | null) => {
    const [p, perms, a] = await Promise.all([
      E().User!.list(),
      E().ArtistUserPermission!.list(),
      E().Artist!.list(),
    ]);
    setProfiles(p);
    setPermissions(perms);
    setArtists(a);
    if (t) {
      setTeamEmails(
        (await E().TeamMember!.filter({ team_id: t.id })).map((m) =>
          String(m.user_email ?? ""),
        ),
      );
      setInvites(
        await E().TeamInvite!.filter({ team_id: t.id, status: "pending" }),
      );
    }
  }, []);

  useEffect(() => {
    void (async () => {
      try {
        const user = await auth.me();
        setMe(user);
        const t = await ensureAdminTeam(user);
        setTeam(t);
        const sa = await isSuperAdminAsync(user.email as string);
        const ok = mayManageUsers(user, sa, !!t);
        setAllowed(ok);
        if (ok) await refresh(t);
      } catch (e) {
        logger.error("[UserManagement] Start failed:", messageOf(e));
        setAllowed(false);
      }
    })();
  }, [refresh]);

  return {
    me,
    team,
    allowed,
    profiles,
    permissions,
    artists,
    teamEmails,
    invites,
    reload: () => refresh(team),
  };
}
