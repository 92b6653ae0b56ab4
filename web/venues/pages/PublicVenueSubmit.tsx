import { useQuery } from "@tanstack/react-query";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { Button, useOnceSubmit } from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { PublicFrame, Waiting } from "../components/PublicFrame";
import { VenueFieldInput } from "../components/VenueFieldInput";
import {
  getVenue,
  publicVenueKey,
  sendVerification,
  submitVenue,
} from "../venueData";
import {
  prefillFrom,
  proposedData,
  text,
  VENUE_SUBMISSION_SECTIONS,
} from "../venueFields";

const logger = createLogger("venue-submit");

/** Propose a new venue, or changes to one, for moderation after the e-mailed confirmation. */
export default function PublicVenueSubmit({ mode }: { mode: "new" | "edit" }) {
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const editing = mode === "edit";
  const { data: venue, isLoading } = useQuery({
    queryKey: publicVenueKey(id),
    queryFn: () => getVenue(id),
    staleTime: 60_000,
    enabled: editing && !!id,
  });
  const [form, setForm] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const [doneFor, setDoneFor] = useState<string | null>(null);

  useEffect(() => {
    if (editing && venue) setForm((f) => ({ ...prefillFrom(venue), ...f }));
  }, [editing, venue]);

  const set = (k: string, v: string) => setForm((f) => ({ ...f, [k]: v }));
  const email = (form.__submitter_email ?? "").trim();
  const valid =
    email.includes("@") &&
    (editing ||
      ((form.name ?? "").trim() !== "" && (form.city ?? "").trim() !== ""));
  const backTo = editing ? `/venues/${encodeURIComponent(id)}` : "/venues";

  const { onSubmit, busy: sending } = useOnceSubmit(async () => {
    if (!valid) return;
    setError(null);
    try {
      const proposed = proposedData(form);
      const kind = editing ? "edit_proposal" : "new_venue";
      const { id: submissionId } = await submitVenue({
        kind,
        venueId: editing ? id : null,
        proposed,
        email,
        name: form.__submitter_name?.trim(),
        relationship: form.__submitter_relationship?.trim(),
        notes: form.__submitter_notes?.trim(),
      });
      try {
        await sendVerification(submissionId, {
          submitter_email: email,
          kind,
          venue_name: (editing ? text(venue?.name) : proposed.name) || null,
        });
      } catch (mailError) {
        logger.error("[venue-submit] Email send failed:", mailError);
      }
      setDoneFor(email);
    } catch (err) {
      logger.error("[venue-submit] failed:", err);
      setError(messageOf(err));
    }
  });

  if (doneFor)
    return (
      <PublicFrame>
        <h1 className="text-2xl font-bold">Submission received</h1>
        <p className="my-3">
          Thanks for contributing. We'll email <strong>{doneFor}</strong> to
          confirm the submission, then a moderator will review and publish it.
        </p>
        <Link to="/venues">Back to directory</Link>
      </PublicFrame>
    );

  return (
    <PublicFrame>
      <Link to={backTo} className="inline-flex items-center gap-1 text-sm">
        <ArrowLeft className="h-4 w-4" />{" "}
        {editing ? "Back to venue" : "Back to directory"}
      </Link>
      <h1 className="mt-3 text-2xl font-bold">
        {editing ? "Suggest an edit" : "Add a venue"}
      </h1>
      {editing && isLoading ? (
        <Waiting />
      ) : (
        <p className="text-muted-foreground">
          {editing
            ? `Propose changes to ${text(venue?.name) || "this venue"}. Only the fields you change will apply.`
            : "Add a live music venue to Quelvar Suite's community database. Touring pros around the world will see the details you contribute."}
        </p>
      )}
      <form onSubmit={onSubmit} className="mt-4 space-y-6">
        {VENUE_SUBMISSION_SECTIONS.map((section) => (
          <fieldset key={section.title} className="space-y-2">
            <legend className="text-lg font-semibold">{section.title}</legend>
            {section.note && (
              <p className="text-sm text-muted-foreground">{section.note}</p>
            )}
            <div className="grid gap-3 sm:grid-cols-2">
              {section.fields.map((field) => (
                <VenueFieldInput
                  key={field.key}
                  field={field}
                  idPrefix="submit"
                  value={form[field.key] ?? ""}
                  onChange={(v) => set(field.key, v)}
                />
              ))}
            </div>
          </fieldset>
        ))}
        {error && (
          <p className="text-destructive" role="alert">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button
            type="button"
            variant="outline"
            onClick={() => navigate(backTo)}
          >
            Cancel
          </Button>
          <Button type="submit" disabled={!valid || sending}>
            {sending && <Loader2 className="mr-1 h-4 w-4 animate-spin" />}
            {editing ? "Submit edit proposal" : "Submit venue"}
          </Button>
        </div>
      </form>
    </PublicFrame>
  );
}
