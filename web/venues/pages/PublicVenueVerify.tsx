import { useEffect, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { createLogger, messageOf } from "../../data/logger";
import { PublicFrame, Waiting } from "../components/PublicFrame";
import { verifySubmission } from "../venueData";

const logger = createLogger("venue-verify");

// A token is spent by its first use: one attempt per token and page load, even when the effect
// runs twice.
const attempts = new Map<string, ReturnType<typeof verifySubmission>>();
function verifyOnce(token: string) {
  let attempt = attempts.get(token);
  if (!attempt) {
    attempt = verifySubmission(token);
    attempts.set(token, attempt);
  }
  return attempt;
}

type State =
  | { step: "confirming" }
  | { step: "done"; kind: string; venueId: string | null }
  | { step: "failed"; message: string };

/** Confirms a proposal from the link in its e-mail. */
export default function PublicVenueVerify() {
  const [params] = useSearchParams();
  const token = params.get("token");
  const [state, setState] = useState<State>({ step: "confirming" });

  useEffect(() => {
    if (!token) {
      setState({ step: "failed", message: "Missing verification token." });
      return;
    }
    let live = true;
    verifyOnce(token)
      .then(
        (r) =>
          live && setState({ step: "done", kind: r.kind, venueId: r.venue_id }),
      )
      .catch((e) => {
        logger.error("[venue-verify] failed:", e);
        const m = messageOf(e);
        if (live)
          setState({
            step: "failed",
            message: m.includes("not_found")
              ? "This link is invalid or expired. If you already confirmed, you can ignore this."
              : m || "Verification failed.",
          });
      });
    return () => {
      live = false;
    };
  }, [token]);

  return (
    <PublicFrame>
      {state.step === "confirming" && (
        <>
          <p>Confirming your submission…</p>
          <Waiting />
        </>
      )}
      {state.step === "done" && (
        <div className="space-y-3">
          <h1 className="text-2xl font-bold">Thanks — you're confirmed</h1>
          <p>
            Your submission is now in the moderator queue. Once it's approved,{" "}
            {state.kind === "edit_proposal" ? "your edits" : "the new venue"}{" "}
            will appear in the public directory.
          </p>
          <p className="text-muted-foreground">
            We'll only email you again if the moderator has a question.
          </p>
          <div className="flex gap-4">
            <Link to="/venues">Browse the directory</Link>
            {state.venueId && (
              <Link to={`/venues/${encodeURIComponent(state.venueId)}`}>
                View venue
              </Link>
            )}
          </div>
        </div>
      )}
      {state.step === "failed" && (
        <div className="space-y-3">
          <h1 className="text-2xl font-bold">Couldn't confirm</h1>
          <p role="alert">{state.message}</p>
          <div className="flex gap-4">
            <Link to="/venues">Back to the directory</Link>
            <Link to="/venues/submit">Submit again</Link>
          </div>
        </div>
      )}
    </PublicFrame>
  );
}
