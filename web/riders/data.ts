// Reads and writes of rider packs and their sections, through the api's repositories only.
import { api } from "../sync";
import { toast } from "../kit";
import { messageOf } from "../data/logger";

export type Row = Record<string, unknown> & { id: string };

export const SECTION_ENTITIES = {
  stagePlot: "RiderStagePlot",
  channels: "RiderChannel",
  backline: "RiderBackline",
  hospitality: "RiderHospitality",
  attachments: "RiderAttachment",
  customSections: "RiderCustomSection",
  partyMembers: "RiderPartyMember",
} as const;
export type SectionKey = keyof typeof SECTION_ENTITIES;

export const repo = (entity: string) =>
  (api.entities as unknown as Record<string, typeof api.entities.RiderPack>)[
    entity
  ]!;

/** Deletes one record, then runs `after`; a delete that fails is said with its reason. */
export const deleteRecord = (
  entity: string,
  id: string,
  after: () => unknown,
) =>
  repo(entity)
    .delete(id)
    .then(after, (e: unknown) =>
      toast({
        variant: "destructive",
        title: "Delete failed",
        description: messageOf(e),
      }),
    );

/** A section's records of a pack; a failed read counts as none. */
export async function readSection(
  entity: string,
  packId: string,
): Promise<Row[]> {
  try {
    return (
      ((await repo(entity).filter({ rider_pack_id: packId })) as Row[]) ?? []
    );
  } catch {
    return [];
  }
}

export const bySortOrder = (a: Row, b: Row) =>
  (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0);

/** A record without its id, timestamps and pack: what copies and snapshots keep. */
export function recordCopy(r: Row): Record<string, unknown> {
  const {
    id: _id,
    created_at: _c,
    updated_at: _u,
    rider_pack_id: _p,
    ...rest
  } = r;
  return rest;
}
