// One advance category of a show: its status and actions, then the answer once submitted or
// the recipients and attachments while it is prepared.
import { useState } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { Button } from "../../kit";
import { isSubmittedOrBeyond, type CategoryStatus } from "../model";
import {
  AwaitingReply,
  CardRecipients,
  CardResponse,
  type CategoryCardProps,
} from "./CategoryCardSections";

function pill(status: CategoryStatus): string {
  if (isSubmittedOrBeyond(status)) return "Submitted";
  if (status === "Sent") return "Sent · waiting";
  if (status === "Queued") return "Queued · not e-mailed yet";
  if (status === "Contacts Added") return "Ready to send";
  return "Not started";
}

export function CategoryCard(props: CategoryCardProps) {
  const { show, category, status, data, canEdit } = props;
  const [open, setOpen] = useState(true);
  const group = data.groups.find((g) => g.venue_id === show.id);
  const cc = String(group?.[`${category}_cc_contacts`] ?? "");
  const [ccShown, setCcShown] = useState(!!cc);
  const requests = data.requests.filter(
    (r) => r.venue_id === show.id && r.category === category,
  );
  const submitted = isSubmittedOrBeyond(status);
  // Queued links are handed over like sent ones (a resend only queues again); only the words
  // differ, until a mail server takes them.
  const queued = status === "Queued";
  const sent = status === "Sent" || queued;

  return (
    <article
      aria-label={`${props.info.name} advance`}
      className="rounded-lg border p-3"
      style={{
        borderLeft: `4px solid ${props.light ? props.info.light : props.info.dark}`,
      }}
    >
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex-1">
          <div className="font-semibold">{props.info.name}</div>
          <div className="text-xs text-slate-500">{props.info.description}</div>
        </div>
        <span
          className="rounded-full border px-2 text-xs"
          data-testid="card-status"
        >
          {pill(status)}
        </span>
        {(sent || submitted) && (
          <Button
            size="sm"
            variant="outline"
            onClick={() => props.onConversation()}
          >
            Conversation
          </Button>
        )}
        {canEdit && sent && !submitted && (
          <Button
            size="sm"
            variant="outline"
            title="Send a polite reminder to the promoter"
            onClick={() =>
              props.onConversation(
                `<p>Hi,</p><p>Just a quick nudge on the ${props.info.name.toLowerCase()} advance for ${String(show.name || "this show")} — could you fill it in when you get a chance?</p><p>Many thanks.</p>`,
              )
            }
          >
            Chase
          </Button>
        )}
        {canEdit && sent && !submitted && (
          <Button
            size="sm"
            variant="outline"
            title="Advance already sent — click to resend"
            disabled={props.sending}
            onClick={props.onSend}
          >
            {props.sending ? "Sending…" : queued ? "Queued" : "Sent"}
          </Button>
        )}
        {canEdit &&
          !sent &&
          !submitted &&
          String(group?.[`${category}_contacts`] ?? "").trim() && (
            <Button size="sm" disabled={props.sending} onClick={props.onSend}>
              {props.sending ? "Sending…" : "Send advance"}
            </Button>
          )}
        <button
          type="button"
          aria-label={open ? "Collapse" : "Expand"}
          onClick={() => setOpen(!open)}
        >
          {open ? (
            <ChevronUp className="h-4 w-4" />
          ) : (
            <ChevronDown className="h-4 w-4" />
          )}
        </button>
      </div>
      {open && submitted && (
        <CardResponse card={props} requestCount={requests.length} />
      )}
      {open && !submitted && canEdit && (
        <CardRecipients
          card={props}
          group={group}
          cc={cc}
          ccShown={ccShown}
          onCcShown={setCcShown}
          sent={sent}
          queued={queued}
          requestCount={requests.length}
        />
      )}
      {open && !submitted && !canEdit && sent && (
        <AwaitingReply
          className="mt-3"
          queued={queued}
          count={requests.length}
        />
      )}
    </article>
  );
}
