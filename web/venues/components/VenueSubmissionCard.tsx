import { Button } from "../../kit";
import type { Submission } from "../venueData";
import { proposalChanges, safeHref, text } from "../venueFields";

/** A proposed value: a link only for http(s) addresses, plain text otherwise. */
function Value({ value }: { value: string }) {
  const href = safeHref(value);
  return href ? (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="underline"
    >
      {value}
    </a>
  ) : (
    <span>{value}</span>
  );
}

/** One public submission as the moderators see it. */
export function VenueSubmissionCard({
  s,
  busy,
  onApprove,
  onReject,
}: {
  s: Submission;
  busy: boolean;
  onApprove: () => void;
  onReject: () => void;
}) {
  const edit = s.kind === "edit_proposal";
  const proposed = s.proposed_data ?? {};
  const title = edit
    ? `${text(s.venue?.name) || "Venue removed"}${s.venue && text(s.venue.city) ? ` · ${text(s.venue.city)}` : ""}`
    : `${text(proposed.name) || "Untitled venue"}${text(proposed.city) ? ` · ${text(proposed.city)}` : ""}`;
  const changes = proposalChanges(proposed, s.venue, s.kind);
  return (
    <div className="space-y-2 rounded border p-3" data-testid="submission-card">
      <div className="flex items-center gap-2 text-xs">
        <span className="rounded bg-muted px-2 py-0.5">
          {edit ? " Edit proposal" : " New venue"}
        </span>
        <span className="text-muted-foreground">
          {text(s.created_at).slice(0, 16).replace("T", " ")}
        </span>
      </div>
      <p className="font-semibold">{title}</p>
      <p className="text-sm">
        {s.submitter_email}
        {text(s.submitter_name) && ` · ${text(s.submitter_name)}`}
        {text(s.submitter_relationship) &&
          ` · ${text(s.submitter_relationship)}`}
      </p>
      {text(s.submitter_notes) && (
        <p className="text-sm italic">"{text(s.submitter_notes)}"</p>
      )}
      {changes.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No field changes — nothing to apply.
        </p>
      ) : (
        <ul className="space-y-1 text-sm">
          {changes.map((c) => (
            <li key={c.field}>
              <span className="font-mono">{c.field}</span>
              {edit && s.venue ? (
                <>
                  :{" "}
                  <span className="text-muted-foreground line-through">
                    {c.from ?? "empty"}
                  </span>{" "}
                  →{" "}
                </>
              ) : (
                ": "
              )}
              <Value value={c.to} />
            </li>
          ))}
        </ul>
      )}
      {text(s.review_notes) && (
        <p className="text-sm">Moderator note: {text(s.review_notes)}</p>
      )}
      {s.status === "pending" && (
        <div className="flex justify-end gap-2">
          <Button
            variant="outline"
            size="sm"
            disabled={busy}
            onClick={onReject}
          >
            Reject
          </Button>
          <Button size="sm" disabled={busy} onClick={onApprove}>
            {edit ? "Apply" : "Publish"}
          </Button>
        </div>
      )}
    </div>
  );
}
