import { Loader2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Button, Card, CardContent, navigateToPage } from "../../kit";
import { auth, type CurrentUser } from "../auth";
import { acceptInvite, declineInvite, pendingInvitesFor } from "../teams";

type Row = Record<string, unknown>;

/** The signed-in user's pending team invitations, to accept or decline. */
export default function Invites() {
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [invites, setInvites] = useState<Row[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);

  const refresh = useCallback(
    async (me: CurrentUser) =>
      setInvites(await pendingInvitesFor(String(me.email ?? ""))),
    [],
  );
  useEffect(() => {
    void auth
      .me()
      .then(async (me) => {
        setUser(me);
        await refresh(me);
      })
      .catch(() => navigateToPage("Landing"));
  }, [refresh]);

  async function answer(invite: Row, accept: boolean) {
    if (!user) return;
    setBusy(`${String(invite.id)}:${accept}`);
    try {
      if (accept) await acceptInvite(invite, user);
      else await declineInvite(invite, user);
      await refresh(user);
    } finally {
      setBusy(null);
    }
  }

  return (
    <div className="mx-auto max-w-2xl space-y-4 p-6">
      <h1 className="text-2xl font-bold tracking-wide">TEAM INVITES</h1>
      {!invites ? (
        <Loader2 className="h-6 w-6 animate-spin" />
      ) : invites.length === 0 ? (
        <div className="text-center">
          <p className="font-semibold">No Pending Invites</p>
          <p className="text-muted-foreground">
            You don't have any pending team invitations
          </p>
        </div>
      ) : (
        invites.map((invite) => {
          const modules = Array.isArray(invite.allowed_modules)
            ? (invite.allowed_modules as string[])
            : [];
          return (
            <Card key={String(invite.id)}>
              <CardContent className="space-y-1 p-4">
                <p className="font-semibold">
                  Artist Access: {String(invite.artist_name || "Team")}
                </p>
                <p>
                  Invited by:{" "}
                  {String(
                    invite.invited_by_name || invite.invited_by_user_id || "",
                  )}
                </p>
                <p>Role: {String(invite.invited_role ?? "")}</p>
                {modules.length > 0 && <p>Modules: {modules.join(", ")}</p>}
                <div className="flex gap-2 pt-2">
                  <Button
                    onClick={() => answer(invite, true)}
                    disabled={busy !== null}
                  >
                    {busy === `${String(invite.id)}:true` && (
                      <Loader2 className="mr-2 h-4 w-4 animate-spin" />
                    )}
                    Accept
                  </Button>
                  <Button
                    variant="outline"
                    onClick={() => answer(invite, false)}
                    disabled={busy !== null}
                  >
                    {busy === `${String(invite.id)}:false` && (
                      <Loader2 className="mr-2 h-4 w-4 animate-spin" />
                    )}
                    Decline
                  </Button>
                </div>
              </CardContent>
            </Card>
          );
        })
      )}
      <Button variant="ghost" onClick={() => navigateToPage("Index")}>
        Back to Home
      </Button>
    </div>
  );
}
