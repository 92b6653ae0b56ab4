import { useQuery } from "@tanstack/react-query";
import { Link } from "react-router";
import { ArrowLeft, FileText } from "lucide-react";
import { Card, createPageUrl } from "../../kit";
import { StorageImage, api } from "../../sync";
import { useCurrentUser } from "../hooks/useRiderPage";
import type { Row } from "../data";

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** Every artist for profile admins; else owned ones, those with a permission, and memberships. */
async function visibleArtists(
  user: { id?: string; email?: string | null; role?: string } | null,
): Promise<Row[]> {
  const all = ((await api.entities.Artist.list()) as Row[]) ?? [];
  if (!user) return [];
  if (user.role === "admin") return all;
  const [perms, members] = await Promise.all([
    api.entities.ArtistUserPermission.filter({ user_email: user.email }).catch(
      () => [],
    ),
    api.entities.ArtistMember.filter({ user_id: user.id }).catch(() => []),
  ]);
  const ids = new Set([
    ...(perms as Row[]).map((p) => p.artist_id),
    ...(members as Row[]).map((m) => m.artist_id),
  ]);
  return all.filter(
    (a) => norm(a.owner_email) === norm(user.email) || ids.has(a.id),
  );
}

export default function Riders() {
  const me = useCurrentUser();
  const artists = useQuery({
    queryKey: ["riders", "visibleArtists", me.data?.id],
    queryFn: () => visibleArtists(me.data as never),
    enabled: me.isFetched,
    networkMode: "offlineFirst",
  });
  const list = [...(artists.data ?? [])].sort((a, b) =>
    String(a.name).localeCompare(String(b.name)),
  );
  return (
    <div className="mx-auto max-w-5xl p-6">
      <Link
        to={createPageUrl("Index")}
        className="mb-4 inline-flex items-center gap-1 text-sm text-slate-400"
      >
        <ArrowLeft className="h-4 w-4" /> Back
      </Link>
      <h1 className="text-2xl font-bold">Riders</h1>
      <p className="mb-6 text-slate-400">
        Select an artist to manage their technical rider
      </p>
      {artists.isFetched && list.length === 0 && (
        <p className="text-slate-400">No artists assigned</p>
      )}
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
        {list.map((a) => (
          <Link
            key={a.id}
            to={`${createPageUrl("RiderDetail")}?artist_id=${a.id}&artistName=${encodeURIComponent(String(a.name ?? ""))}`}
          >
            <Card className="flex items-center gap-3 p-4 hover:border-pink-500">
              {a.logo_url ? (
                <StorageImage
                  src={String(a.logo_url)}
                  alt=""
                  className="h-12 w-12 rounded object-contain"
                />
              ) : (
                <div className="flex h-12 w-12 items-center justify-center rounded bg-slate-700 text-xl font-bold">
                  {String(a.name ?? "?").charAt(0)}
                </div>
              )}
              <div>
                <div className="font-semibold">{String(a.name ?? "")}</div>
                <div className="flex items-center gap-1 text-xs text-slate-400">
                  <FileText className="h-3 w-3" /> Technical Rider
                </div>
              </div>
            </Card>
          </Link>
        ))}
      </div>
    </div>
  );
}
