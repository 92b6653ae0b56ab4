// Rider templates: a snapshot of a pack's reusable parts, and applying one to another pack.
//
// Invariant T1: applying a template snapshots the pack's content as it was before the apply;
// when the create step fails, the pack's content is put back from that snapshot, so a failed
// apply never leaves a half-emptied pack behind. Contacts, the stage plot and attachments are never touched.
import { createLogger } from "../data/logger";
import { bySortOrder, readSection, recordCopy, repo, type Row } from "./data";

const log = createLogger("RiderTemplates");

export interface TemplateData {
  notes?: string;
  channel_notes?: string;
  channels?: Record<string, unknown>[];
  backline?: Record<string, unknown>[];
  hospitality?: Record<string, unknown> | null;
  custom_sections?: { title?: string; body?: string; sort_order?: number }[];
  custom_backline_categories?: string[];
  party_custom_columns?: string[];
  party_members?: {
    name?: string;
    role?: string;
    custom_fields?: Record<string, string>;
    sort_order?: number;
  }[];
}

const list = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : []);

/** The sections a template replaces, in this order. */
const REPLACED = [
  "RiderChannel",
  "RiderBackline",
  "RiderHospitality",
  "RiderCustomSection",
  "RiderPartyMember",
] as const;

/** The pack's rows of each replaced section, in the order of `REPLACED`. */
function readReplaced(packId: string): Promise<Row[][]> {
  return Promise.all(REPLACED.map((e) => readSection(e, packId)));
}

export async function snapshotPackToTemplateData(
  pack: Row | null | undefined,
): Promise<TemplateData> {
  if (!pack?.id)
    throw new Error("snapshotPackToTemplateData: pack.id required");
  return templateDataOf(pack, await readReplaced(pack.id));
}

function templateDataOf(pack: Row, replaced: Row[][]): TemplateData {
  const [channels, backline, hospitality, sections, party] = replaced;
  return {
    notes: (pack.notes as string) ?? "",
    channel_notes: (pack.channel_notes as string) ?? "",
    channels: channels!.map(recordCopy),
    backline: backline!.map(recordCopy),
    hospitality: hospitality![0] ? recordCopy(hospitality![0]) : null,
    custom_sections: [...sections!].sort(bySortOrder).map((s) => ({
      title: (s.title as string) || "Section",
      body: (s.body as string) || "",
      sort_order: (s.sort_order as number) ?? 0,
    })),
    custom_backline_categories: list(pack.custom_backline_categories),
    party_custom_columns: list(pack.party_custom_columns),
    party_members: [...party!].sort(bySortOrder).map((m) => ({
      name: (m.name as string) || "",
      role: (m.role as string) || "",
      custom_fields: (m.custom_fields as Record<string, string>) || {},
      sort_order: (m.sort_order as number) ?? 0,
    })),
  };
}

/** The pack's categories followed by the template's, each once (trimmed, ignoring case). */
export function mergeCategories(pack: unknown, template: unknown): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of [...list(pack), ...list(template)]) {
    const name = raw.trim();
    if (!name || seen.has(name.toLowerCase())) continue;
    seen.add(name.toLowerCase());
    out.push(name);
  }
  return out;
}

/** The pack fields a template sets. */
export function packChangesFor(
  pack: Row,
  t: TemplateData,
): Record<string, unknown> {
  return {
    notes: t.notes || (pack.notes as string) || "",
    channel_notes: t.channel_notes || (pack.channel_notes as string) || "",
    custom_backline_categories: mergeCategories(
      pack.custom_backline_categories,
      t.custom_backline_categories,
    ),
    party_custom_columns:
      Array.isArray(t.party_custom_columns) && t.party_custom_columns.length
        ? t.party_custom_columns
        : ((pack.party_custom_columns as string[] | null) ?? null),
  };
}

/** Deletes the given rows of each replaced section (read afresh when not given). */
async function deleteAll(packId: string, replaced?: Row[][]) {
  const rows = replaced ?? (await readReplaced(packId));
  // Each delete is a record of its own: they go side by side, not one round trip after another.
  await Promise.all(
    REPLACED.flatMap((entity, i) =>
      (rows[i] ?? []).map((r) =>
        repo(entity)
          .delete(r.id)
          .catch(() => undefined),
      ),
    ),
  );
}

type NewRow = Record<string, unknown> & { id: string };

/** A template's rows for the pack, each with the id it will be created under. */
function contentOf(packId: string, t: TemplateData) {
  const own = (r: Record<string, unknown>): NewRow => ({
    ...r,
    id: crypto.randomUUID(),
    rider_pack_id: packId,
  });
  return {
    channels: (t.channels ?? []).map(own),
    backline: (t.backline ?? []).map(own),
    hospitality: t.hospitality ? own(t.hospitality) : null,
    sections: (t.custom_sections ?? []).map((s, i) =>
      own({
        title: s.title || "Section",
        body: s.body || "",
        sort_order: s.sort_order ?? i,
      }),
    ),
    party: (t.party_members ?? []).map((m, i) =>
      own({
        name: m.name ?? "",
        role: m.role || "",
        custom_fields: m.custom_fields || {},
        sort_order: m.sort_order ?? i,
      }),
    ),
  };
}
type Content = ReturnType<typeof contentOf>;

const idsOf = (c: Content) =>
  new Set(
    [
      ...c.channels,
      ...c.backline,
      ...(c.hospitality ? [c.hospitality] : []),
      ...c.sections,
      ...c.party,
    ].map((r) => r.id),
  );

async function createContent(c: Content) {
  await Promise.all([
    repo("RiderChannel").bulkCreate(c.channels),
    repo("RiderBackline").bulkCreate(c.backline),
    c.hospitality
      ? repo("RiderHospitality").create(c.hospitality)
      : Promise.resolve(null),
    repo("RiderCustomSection").bulkCreate(c.sections),
    repo("RiderPartyMember").bulkCreate(c.party),
  ]);
}

/**
 * Replaces the pack's channels, backline, hospitality, custom sections and party (T1). The
 * pack's current rows are read while the new ones are written (the read leaves the new ones
 * out by their ids), and deleted once both are done: the writes reach the queue, and the
 * backend, without waiting for the read's round trips.
 */
export async function applyTemplateToPack(
  pack: Row | null | undefined,
  templateData: TemplateData | null | undefined,
): Promise<void> {
  if (!pack?.id) throw new Error("applyTemplateToPack: pack.id required");
  if (!templateData)
    throw new Error("applyTemplateToPack: templateData required");
  const beforeFields = {
    notes: pack.notes ?? "",
    channel_notes: pack.channel_notes ?? "",
    custom_backline_categories: pack.custom_backline_categories ?? null,
    party_custom_columns: pack.party_custom_columns ?? null,
  };
  const content = contentOf(pack.id, templateData);
  const fresh = idsOf(content);
  // One read of the pack's sections serves both the snapshot and the delete; it never fails.
  const reading = readReplaced(pack.id).then((sections) =>
    sections.map((rows) => rows.filter((r) => !fresh.has(r.id))),
  );
  const failure = await Promise.all([
    repo("RiderPack").update(pack.id, packChangesFor(pack, templateData)),
    createContent(content),
  ]).then(
    () => null,
    (e: unknown) => e ?? new Error("apply failed"),
  );
  const replaced = await reading;
  if (failure) {
    log.error("apply failed, restoring the pack:", failure);
    await deleteAll(pack.id);
    await repo("RiderPack")
      .update(pack.id, beforeFields)
      .catch(() => undefined);
    await createContent(
      contentOf(pack.id, templateDataOf(pack, replaced)),
    ).catch((re) => log.error("restore failed:", re));
    throw failure;
  }
  await deleteAll(pack.id, replaced);
}
