import { format } from "date-fns";
import { ArrowLeft, CheckCircle2, Loader2, XCircle } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Badge,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  createPageUrl,
} from "../../kit";
import { createdDateOf, myAccessRequests } from "../accessRequests";
import { auth } from "../auth";

type Row = Record<string, unknown>;
const day = (iso: unknown) => {
  const d = new Date(String(iso ?? ""));
  return Number.isNaN(d.getTime()) ? "" : format(d, "MMM d, yyyy");
};

/** The requester's own artist access requests, pending and resolved. */
export default function MyAccessRequests() {
  const [lists, setLists] = useState<{
    pending: Row[];
    resolved: Row[];
  } | null>(null);
  useEffect(() => {
    void auth
      .me()
      .then((me) => myAccessRequests(String(me.email ?? "")))
      .then(setLists)
      .catch(() => setLists({ pending: [], resolved: [] }));
  }, []);
  return (
    <div className="mx-auto max-w-3xl space-y-4 p-6">
      <a
        href={`#${createPageUrl("Index")}`}
        className="inline-flex items-center gap-1 text-sm"
      >
        <ArrowLeft className="h-4 w-4" /> Back to Home
      </a>
      <h1 className="text-2xl font-bold">My Access Requests</h1>
      <p className="text-muted-foreground">
        View the status of your artist access requests
      </p>
      {!lists ? (
        <Loader2 className="h-6 w-6 animate-spin" />
      ) : lists.pending.length + lists.resolved.length === 0 ? (
        <p>You haven't made any access requests yet</p>
      ) : (
        <>
          {lists.pending.length > 0 && (
            <Card>
              <CardHeader>
                <CardTitle>Pending ({lists.pending.length})</CardTitle>
              </CardHeader>
              <CardContent className="space-y-2">
                {lists.pending.map((r) => (
                  <div key={String(r.id)} className="rounded border p-2">
                    <div className="font-medium">
                      {String(r.artist_name ?? "")}
                    </div>
                    <div className="text-sm">
                      Requested {day(createdDateOf(r))}
                    </div>
                    <Badge>{String(r.requested_role ?? "")}</Badge>
                    {r.message ? (
                      <p className="text-sm italic">"{String(r.message)}"</p>
                    ) : null}
                  </div>
                ))}
              </CardContent>
            </Card>
          )}
          {lists.resolved.length > 0 && (
            <Card>
              <CardHeader>
                <CardTitle>Resolved</CardTitle>
              </CardHeader>
              <CardContent className="space-y-2">
                {lists.resolved.map((r) => {
                  const approved = r.status === "approved";
                  return (
                    <div
                      key={String(r.id)}
                      className="flex items-center justify-between rounded border p-2"
                    >
                      <div>
                        <div className="font-medium">
                          {String(r.artist_name ?? "")}
                        </div>
                        <div className="text-sm">
                          {approved ? "Approved" : "Denied"}{" "}
                          {day(r.resolved_at)}
                        </div>
                      </div>
                      <Badge
                        className={approved ? "bg-green-600" : "bg-red-600"}
                      >
                        {approved ? (
                          <CheckCircle2 className="h-3 w-3" />
                        ) : (
                          <XCircle className="h-3 w-3" />
                        )}
                        {approved ? " Approved" : " Denied"}
                      </Badge>
                    </div>
                  );
                })}
              </CardContent>
            </Card>
          )}
        </>
      )}
    </div>
  );
}
