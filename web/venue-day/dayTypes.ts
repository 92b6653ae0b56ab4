// Day types with an artist's overrides: reading, resolving and saving them.
import { useMemo } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { repo } from "./data";
import { type Row } from "./vocabulary";
import { DAY_TYPES, resolveDayTypes, type DayType } from "../places";

export interface DayTypes {
  overrides: Row[];
  types: DayType[];
  config: (key?: unknown) => DayType;
}

export function useDayTypes(artistId: string | null): DayTypes {
  const q = useQuery({
    queryKey: ["dayTypeOverrides", artistId],
    queryFn: () => repo("DayTypeOverride").filter({ artist_id: artistId }),
    enabled: !!artistId,
    staleTime: 5_000,
    networkMode: "offlineFirst",
  });
  // Kept between renders so that memoised rail cards see the same day type objects.
  return useMemo(() => {
    const overrides = q.data ?? [];
    const types = resolveDayTypes(overrides);
    return {
      overrides,
      types,
      config: (key: unknown) =>
        types.find((t) => t.key === key) ?? types[0] ?? DAY_TYPES[0],
    };
  }, [q.data]);
}

export interface OverrideRow {
  type_key: string;
  label: string | null;
  color_from: string | null;
  color_to: string | null;
  color_from_hero: string | null;
  color_to_hero: string | null;
  icon_name?: string | null;
}

/** Writes the rows: an empty row deletes its day type's record; others update or create one. */
export async function saveDayTypeOverrides(
  artistId: string,
  rows: OverrideRow[],
) {
  const existing = await repo("DayTypeOverride").filter({
    artist_id: artistId,
  });
  for (const row of rows) {
    const found = existing.find((e) => e.type_key === row.type_key);
    const empty =
      !row.label &&
      !row.color_from &&
      !row.color_to &&
      !row.color_from_hero &&
      !row.color_to_hero &&
      !row.icon_name;
    if (empty) {
      if (found) await repo("DayTypeOverride").delete(found.id);
    } else if (found) {
      await repo("DayTypeOverride").update(found.id, {
        ...row,
        artist_id: artistId,
      });
    } else {
      await repo("DayTypeOverride").create({ ...row, artist_id: artistId });
    }
  }
}

export function useRefreshDayTypes() {
  const qc = useQueryClient();
  return () => qc.invalidateQueries({ queryKey: ["dayTypeOverrides"] });
}
