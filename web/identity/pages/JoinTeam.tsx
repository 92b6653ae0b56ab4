import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  getUrlParams,
  navigateToPage,
} from "../../kit";
import { api } from "../../sync";
import { auth, type CurrentUser } from "../auth";
import { acceptJoinInvite, findJoinInvite } from "../teams";

type State = "invalid" | "signedOut" | "loading" | "notFound" | "ready";

/** The page an invitation e-mail links to: accept a team invitation by its token. */
export default function JoinTeam() {
  const token = getUrlParams().get("token");
  const [state, setState] = useState<State>(token ? "loading" : "invalid");
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [invite, setInvite] = useState<Record<string, unknown> | null>(null);
  const [teamName, setTeamName] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!token) return;
    void (async () => {
      const me = await auth.me().catch(() => null);
      if (!me) return setState("signedOut");
      setUser(me);
      const found = await findJoinInvite(token, me).catch(() => null);
      if (!found) return setState("notFound");
      setInvite(found);
      const team = found.team_id
        ? await api.entities.Team.get(String(found.team_id)).catch(() => null)
        : null;
      setTeamName((team?.name as string) ?? null);
      setState("ready");
    })();
  }, [token]);

  async function accept() {
    if (!invite || !user) return;
    setBusy(true);
    try {
      await acceptJoinInvite(invite, user);
      navigateToPage("Index");
    } finally {
      setBusy(false);
    }
  }

  const frame = (title: string, children?: React.ReactNode) => (
    <div className="flex min-h-screen items-center justify-center bg-slate-950 p-4">
      <Card className="w-full max-w-md">
        <CardHeader>
          <CardTitle>{title}</CardTitle>
        </CardHeader>
        <CardContent className="space-y-3">{children}</CardContent>
      </Card>
    </div>
  );

  if (state === "invalid")
    return frame(
      "Invalid Invite Link",
      <p>
        This invite link is not valid. Please check your email or contact the
        person who invited you.
      </p>,
    );
  if (state === "signedOut")
    return frame(
      "Sign Up to Join Team",
      <>
        <p>
          You've been invited to join a team. Please sign up or log in to
          continue.
        </p>
        <Button onClick={() => navigateToPage("Landing")}>
          Sign Up / Log In
        </Button>
      </>,
    );
  if (state === "loading")
    return (
      <div className="flex min-h-screen items-center justify-center bg-slate-950">
        <Loader2 className="h-8 w-8 animate-spin text-violet-500" />
      </div>
    );
  if (state === "notFound")
    return frame(
      "Invite Not Found",
      <p>This invite has expired or has already been accepted.</p>,
    );
  return frame(
    "Team Invitation",
    <>
      <p>You've been invited to join:</p>
      <p className="text-lg font-semibold">{teamName || "Team"}</p>
      <p>Invited by: {String(invite?.invited_by_name || "Team admin")}</p>
      <p>Role: {String(invite?.invited_role ?? "")}</p>
      <Button onClick={accept} disabled={busy}>
        {busy && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}Accept & Join
        Team
      </Button>
    </>,
  );
}
