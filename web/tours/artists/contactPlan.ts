/**
 * The contacts list as edited on screen and the writes that save it.
 *
 * Invariant C1: after a save the saved contacts are exactly the rows on screen, in screen
 * order, with `sort_order` equal to their position from 0; removed saved contacts are deleted
 * first, so a deleted record is never rewritten.
 */

export const CONTACT_ROLES = [
  "Management",
  "Agent",
  "Accountant",
  "Production",
  "Promoter",
  "Label",
  "PR",
  "Other",
] as const;

export interface ContactRow {
  id: string;
  role: string;
  name: string;
  email: string;
  phone: string;
}

const NEW_PREFIX = "new_";

/** A row added on screen and not saved yet carries a temporary id. */
export function isNewContact(id: string): boolean {
  return id.startsWith(NEW_PREFIX);
}

export function newContactRow(now: number = Date.now()): ContactRow {
  return {
    id: `${NEW_PREFIX}${now}`,
    role: "Other",
    name: "",
    email: "",
    phone: "",
  };
}

export type ContactWrite =
  | { kind: "update"; id: string; fields: Record<string, unknown> }
  | { kind: "create"; fields: Record<string, unknown> };

export interface ContactSavePlan {
  /** Saved contacts removed on screen; deleted before anything else is written. */
  deletes: string[];
  /** One write per row on screen, in screen order. */
  writes: ContactWrite[];
}

/** The writes for "Save Contacts" (C1): deletes, then updates and creates in list order. */
export function contactSavePlan(
  rows: readonly ContactRow[],
  removedIds: readonly string[],
  artistId: string,
): ContactSavePlan {
  const onScreen = new Set(rows.map((r) => r.id));
  const deletes = [...new Set(removedIds)].filter(
    (id) => !isNewContact(id) && !onScreen.has(id),
  );
  const writes = rows.map((row, position): ContactWrite => {
    const fields = {
      artist_id: artistId,
      role: row.role,
      name: row.name,
      email: row.email,
      phone: row.phone,
      sort_order: position,
    };
    return isNewContact(row.id)
      ? { kind: "create", fields }
      : { kind: "update", id: row.id, fields };
  });
  return { deletes, writes };
}

/** Text of the delete question for a contact. */
export function contactDeleteMessage(name: string | null | undefined): string {
  return name && name.trim() ? `Delete ${name}?` : "Delete this contact?";
}
