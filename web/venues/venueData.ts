/** The venue directory's backend calls: table reads, procedures, the e-mail and stored files. */
import { api } from "../sync";
import type { VenueRow } from "./venueFields";

/** Query keys of the directory's cached reads. */
export const PUBLIC_VENUES_KEY = ["public-venues"];
export const publicVenueKey = (id: string) => ["public-venue", id];
export const ADMIN_VENUES_KEY = ["admin-venues"];
export const submissionsKey = (status: string) => ["venue-submissions", status];

export const LIST_COLUMNS =
  "id, name, city, country, region, capacity, cap_band, venue_type";

/** The answer's data, or its error thrown with the backend's message. */
function unwrap<T>(r: { data: T; error: { message: string } | null }): T {
  if (r.error) throw new Error(r.error.message);
  return r.data;
}

export async function listVenues(columns = LIST_COLUMNS): Promise<VenueRow[]> {
  return (
    unwrap(
      await api.remote.rows("venues", {
        columns,
        order: { column: "name", ascending: true },
      }),
    ) ?? []
  );
}

export async function getVenue(id: string): Promise<VenueRow | null> {
  return unwrap(await api.remote.row("venues", { match: { id } }));
}

export interface Submission extends VenueRow {
  id: string;
  kind: "new_venue" | "edit_proposal";
  venue_id: string | null;
  proposed_data: Record<string, unknown>;
  submitter_email: string;
  status: string;
  venue: VenueRow | null;
}

export async function submitVenue(args: {
  kind: "new_venue" | "edit_proposal";
  venueId: string | null;
  proposed: Record<string, string>;
  email: string;
  name?: string;
  relationship?: string;
  notes?: string;
}): Promise<{ id: string }> {
  const data = unwrap(
    await api.remote.rpc<{ id: string }>("public_submit_venue", {
      p_kind: args.kind,
      p_venue_id: args.venueId,
      p_proposed_data: args.proposed,
      p_submitter_email: args.email,
      p_submitter_name: args.name || null,
      p_submitter_relationship: args.relationship || null,
      p_submitter_notes: args.notes || null,
    }),
  );
  if (!data?.id) throw new Error("The submission was not stored");
  return data;
}

export async function sendVerification(
  submissionId: string,
  details: { submitter_email: string; kind: string; venue_name: string | null },
): Promise<void> {
  const { error } = await api.functions.invoke(
    "send-venue-submission-verification",
    {
      submission_id: submissionId,
      ...details,
    },
  );
  if (error) throw error instanceof Error ? error : new Error(String(error));
}

export async function verifySubmission(
  token: string,
): Promise<{ kind: string; venue_id: string | null }> {
  return (
    unwrap(
      await api.remote.rpc<{ kind: string; venue_id: string | null }>(
        "public_verify_venue_submission",
        { p_token: token },
      ),
    ) ?? { kind: "", venue_id: null }
  );
}

export const adminUpdateVenue = async (
  id: string,
  patch: Record<string, string>,
) =>
  unwrap(
    await api.remote.rpc<VenueRow>("admin_update_venue", {
      p_venue_id: id,
      p_patch: patch,
    }),
  );
export const adminDeleteVenue = async (id: string) =>
  unwrap(await api.remote.rpc("admin_delete_venue", { p_venue_id: id }));
export const removeSpecDocument = async (id: string, url: string) =>
  unwrap(
    await api.remote.rpc("admin_remove_venue_spec_pdf", {
      p_venue_id: id,
      p_url: url,
    }),
  );
export const listSubmissions = async (status: string) =>
  unwrap(
    await api.remote.rpc<Submission[]>("admin_list_venue_submissions", {
      p_status: status,
    }),
  ) ?? [];
export const approveSubmission = async (id: string) =>
  unwrap(
    await api.remote.rpc("admin_approve_venue_submission", {
      p_submission_id: id,
      p_notes: null,
    }),
  );
export const rejectSubmission = async (id: string) =>
  unwrap(
    await api.remote.rpc("admin_reject_venue_submission", {
      p_submission_id: id,
      p_notes: null,
    }),
  );

/** Stores a file in "venue-specs" under the venue and attaches it; the step that failed is named. */
export async function attachSpecDocument(
  venueId: string,
  file: File,
  storedName: string,
  filename: string,
): Promise<void> {
  const path = `${venueId}/${Date.now()}-${storedName}`;
  const up = await api.storage.upload("venue-specs", path, file, {
    contentType: file.type || "application/octet-stream",
  });
  if (up.error) throw new Error(`Upload failed: ${up.error.message}`);
  const attach = await api.remote.rpc("append_venue_spec_pdf", {
    p_venue_id: venueId,
    p_url: api.storage.publicUrl("venue-specs", up.data?.path ?? path),
    p_filename: filename,
  });
  if (attach.error) throw new Error(`Attach failed: ${attach.error.message}`);
}
