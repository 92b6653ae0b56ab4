import { format } from "date-fns";
import { useCallback, useEffect, useState } from "react";
import { Badge, Button, Card, CardContent } from "../../kit";
import {
  approveAccessRequest,
  createdDateOf,
  denyAccessRequest,
  visibleAccessRequests,
} from "../accessRequests";
import { messageOf } from "../logger";

type Row = Record<string, unknown>;

/** The "requests" tab of artist management: approve or deny artist access requests. */
export function AccessRequestsPanel({
  currentUser,
}: {
  currentUser: { email?: unknown; role?: unknown } | null;
}) {
  const [rows, setRows] = useState<Row[]>([]);
  const refresh = useCallback(async () => {
    if (currentUser)
      setRows(await visibleAccessRequests(currentUser).catch(() => []));
  }, [currentUser]);
  useEffect(() => {
    void refresh();
  }, [refresh]);

  async function approve(row: Row) {
    try {
      await approveAccessRequest(String(row.id));
      await refresh();
      alert("Access request approved!");
    } catch (e) {
      alert(messageOf(e));
    }
  }
  async function deny(row: Row) {
    try {
      await denyAccessRequest(String(row.id), String(currentUser?.email ?? ""));
      await refresh();
      alert("Request denied.");
    } catch (e) {
      alert(messageOf(e));
    }
  }

  if (rows.length === 0)
    return <p className="text-muted-foreground">No access requests</p>;
  const pending = rows.filter((r) => r.status === "pending");
  const resolved = rows.filter((r) => r.status !== "pending");
  const when = (r: Row) => {
    const d = new Date(createdDateOf(r));
    return Number.isNaN(d.getTime()) ? "" : format(d, "MMM d, yyyy h:mm a");
  };
  return (
    <div className="space-y-4">
      <h3 className="font-semibold">Pending Requests ({pending.length})</h3>
      {pending.map((r) => (
        <Card key={String(r.id)}>
          <CardContent className="space-y-1 p-3">
            <div className="font-medium">
              {String(r.requester_user_name ?? "")}{" "}
              <span className="text-muted-foreground">
                {String(r.requester_user_email ?? "")}
              </span>
            </div>
            <div className="text-xs">{when(r)}</div>
            <div>
              {String(r.artist_name ?? "")}{" "}
              <Badge>{String(r.requested_role ?? "")}</Badge>
            </div>
            {r.message ? (
              <p className="text-sm">
                <strong>Message:</strong> {String(r.message)}
              </p>
            ) : null}
            <div className="flex gap-2">
              <Button size="sm" onClick={() => approve(r)}>
                Approve
              </Button>
              <Button size="sm" variant="outline" onClick={() => deny(r)}>
                Deny
              </Button>
            </div>
          </CardContent>
        </Card>
      ))}
      {resolved.length > 0 && (
        <>
          <h3 className="font-semibold">Resolved Requests</h3>
          {resolved.map((r) => (
            <div
              key={String(r.id)}
              className="flex items-center justify-between rounded border p-2 text-sm"
            >
              <span>
                {String(r.requester_user_name ?? "")} —{" "}
                {String(r.artist_name ?? "")}
              </span>
              <Badge
                className={
                  r.status === "approved" ? "bg-green-600" : "bg-red-600"
                }
              >
                {String(r.status)}
              </Badge>
            </div>
          ))}
        </>
      )}
    </div>
  );
}
