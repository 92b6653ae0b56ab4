// Who edits a rider: the page shows editing controls only to rider editors. The backend's row
// rules apply the same rule to every write.
import { api } from "../sync";
import type { Row } from "./data";
import { riderPermission } from "./permission";

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** Reads the facts for the signed-in user and an artist, and answers whether they may edit. */
export async function canEditRider(
  user: { id?: string; email?: string | null; role?: string } | null,
  artist: Row | null,
  artistName: string,
): Promise<boolean> {
  if (!user) return false;
  if (user.role === "admin") return true;
  const perms = (await api.entities.ArtistUserPermission.filter({
    user_email: user.email,
  }).catch(() => [])) as Row[];
  const perm = perms.find(
    (p) => norm(p.artist_name) === norm(artist?.name ?? artistName),
  );
  const members = artist
    ? ((await api.entities.ArtistMember.filter({
        artist_id: artist.id,
        user_id: user.id,
      }).catch(() => [])) as Row[])
    : [];
  return (
    riderPermission({
      profileRole: user.role,
      email: user.email,
      ownerEmail: artist?.owner_email as string | undefined,
      permissionLevel: (perm?.permission_level as string) ?? null,
      memberRole: (members[0]?.role as string) ?? null,
    }) === "editor"
  );
}
