// The rider page's data: the user, the artist, the packs and the rider permission.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { auth } from "../../identity";
import { api, useReadAgainAfterSync } from "../../sync";
import { canEditRider } from "../rights";
import { bySortOrder, readSection, type Row } from "../data";
import { byChannelNumber } from "../channels";

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();
const live = { networkMode: "offlineFirst" as const, staleTime: 0 };

export function useCurrentUser() {
  return useQuery({
    queryKey: ["riders", "me"],
    queryFn: () => auth.me().catch(() => null),
    networkMode: "offlineFirst",
    staleTime: 300_000,
  });
}

/** The packs shown for an artist (and tour), the shown one first. */
export function choosePacks(all: Row[], tourId: string | null): Row[] {
  const packs = tourId
    ? [
        ...all.filter((p) => p.tour_id === tourId),
        ...all.filter((p) => !p.tour_id && p.is_artist_default),
      ]
    : all;
  const current = packs.find((p) => p.is_current);
  return current ? [current, ...packs.filter((p) => p !== current)] : packs;
}

export function useRiderPage(
  artistId: string | null,
  artistName: string | null,
  tourId: string | null,
) {
  const me = useCurrentUser();
  const artists = useQuery({
    queryKey: ["riders", "artists"],
    queryFn: async () => ((await api.entities.Artist.list()) as Row[]) ?? [],
    ...live,
  });
  const artist =
    artists.data?.find((a) => artistId && a.id === artistId) ??
    artists.data?.find(
      (a) => artistName && norm(a.name) === norm(artistName),
    ) ??
    null;
  const packs = useQuery({
    queryKey: ["riders", "packs", artistName],
    queryFn: async () =>
      ((await api.entities.RiderPack.filter({
        artist_name: artistName,
      })) as Row[]) ?? [],
    enabled: !!artistName,
    ...live,
  });
  // The key names the tables the answer comes from, so a membership or permission that reaches
  // the local copy after the first answer (a right just granted, pulled later) is read again.
  const rights = useQuery({
    queryKey: [
      "riders",
      "canEdit",
      "artist_members",
      "artist_permissions",
      me.data?.id,
      artist?.id,
      artistName,
    ],
    queryFn: () => canEditRider(me.data as never, artist, artistName ?? ""),
    enabled: !!me.data && artists.isFetched,
    ...live,
  });
  useReadAgainAfterSync(["riders"]);
  const shown = choosePacks(packs.data ?? [], tourId);
  return {
    me,
    artists,
    artist,
    packs,
    allPacks: packs.data ?? [],
    pack: shown[0] ?? null,
    canEdit: rights.data === true,
  };
}

/** A section's records of the pack, always re-read. */
export function useSection(entity: string, packId: string | undefined) {
  return useQuery({
    queryKey: ["riders", "section", entity, packId],
    queryFn: async () => {
      const rows = await readSection(entity, packId!);
      return entity === "RiderChannel"
        ? rows.sort(byChannelNumber)
        : rows.sort(bySortOrder);
    },
    enabled: !!packId,
    ...live,
  });
}

export function useRefresh() {
  const qc = useQueryClient();
  return (what: "packs" | "section" | "all" = "all", entity?: string) =>
    qc.invalidateQueries({
      queryKey:
        what === "all"
          ? ["riders"]
          : what === "packs"
            ? ["riders", "packs"]
            : ["riders", "section", entity],
    });
}
