import { Loader2, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import {
  BackButton,
  Badge,
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  getUrlParams,
  Input,
  Label,
  navigateToPage,
  toast,
  useConfirm,
} from "../../kit";
import { api } from "../../sync";
import { normalizeEmail, type EffectivePermissions } from "../accessRules";
import { auth, type CurrentUser } from "../auth";
import { messageOf } from "../logger";
import {
  assignUserToTour,
  getArtistMembers,
  getEffectivePermissions,
  getTourMembers,
  isSuperAdmin,
  removeUserFromTour,
  updateTourMemberRole,
} from "../permissions";

type Row = Record<string, unknown>;
const ROLE_LABEL: Record<string, [string, string]> = {
  admin: ["Admin", "bg-purple-600"],
  editor: ["Editor", "bg-green-600"],
  commenter: ["Commenter", "bg-blue-600"],
  viewer: ["Viewer", "bg-slate-500"],
};

/**
 * The profile with this e-mail (trimmed, any letter case), read local-first so that adding a
 * member works offline; the backend is asked only when the local copy has no such profile.
 */
async function findProfileByEmail(typed: string): Promise<Row | null> {
  const wanted = normalizeEmail(typed);
  const matches = (rows: Row[]) =>
    rows.find((p) => normalizeEmail(String(p.email ?? "")) === wanted) ?? null;
  const local = matches(await api.entities.User.list().catch(() => []));
  if (local) return local;
  return matches(
    await api.entities.User.filter({ email: wanted }).catch(() => []),
  );
}

/** The members of one tour, for its administrators. */
export default function TourUsers() {
  const tourId = getUrlParams().get("id") ?? "";
  const confirm = useConfirm();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [tour, setTour] = useState<Row | null>(null);
  const [perms, setPerms] = useState<EffectivePermissions | null>(null);
  const [members, setMembers] = useState<Row[] | null>(null);
  const [org, setOrg] = useState<Row[]>([]);
  const [adding, setAdding] = useState(false);
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("viewer");
  const [busy, setBusy] = useState(false);

  const loadMembers = useCallback(async () => {
    const rows = (await getTourMembers(tourId)).filter((m) => m.user_id);
    const withProfiles = await Promise.all(
      rows.map(async (m) => {
        const profile = await api.entities.User.get(String(m.user_id)).catch(
          () => null,
        );
        return { ...m, profile: profile ?? { email: "Unknown" } };
      }),
    );
    setMembers(withProfiles);
  }, [tourId]);

  useEffect(() => {
    void (async () => {
      const me = await auth.me().catch(() => null);
      setUser(me);
      const t = await api.entities.Tour.get(tourId).catch(() => null);
      setTour(t);
      setPerms(me ? await getEffectivePermissions(me.id, tourId) : null);
      await loadMembers();
      if (t?.artist_id) {
        const artistMembers = await getArtistMembers(String(t.artist_id));
        setOrg(
          artistMembers
            .filter((m) => m.profile_email)
            .map((m) => ({
              email: m.profile_email,
              name: m.profile_name,
              user_id: m.user_id,
            })),
        );
      }
    })();
  }, [tourId, loadMembers]);

  /** A role change or removal: on failure the list stays as it was and the error is shown. */
  async function changeMember(change: () => Promise<void>, done: string) {
    try {
      await change();
    } catch (e) {
      toast({
        title: "Error",
        description: messageOf(e),
        variant: "destructive",
      });
      return;
    }
    await loadMembers();
    toast({ title: done });
  }

  async function add() {
    setBusy(true);
    try {
      const profile = await findProfileByEmail(email);
      if (!profile)
        throw new Error(
          `No user found with email "${email}". They must sign up first.`,
        );
      await assignUserToTour(tourId, String(profile.id), role);
      await loadMembers();
      setAdding(false);
      setEmail("");
      setRole("viewer");
      toast({ title: "Member added to tour" });
    } catch (e) {
      toast({
        title: "Error",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
    }
  }

  if (!user || members === null || perms === null) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" />
      </div>
    );
  }
  if (!isSuperAdmin(user.email as string) && !perms.isTourAdmin) {
    return (
      <div className="mx-auto max-w-md space-y-3 p-6 text-center">
        <h1 className="text-xl font-bold">Access Denied</h1>
        <p>Only tour admins can manage members.</p>
        <Button onClick={() => navigateToPage("Tours")}>Back to Tours</Button>
      </div>
    );
  }
  const onTour = new Set(members.map((m) => m.user_id));
  return (
    <div className="mx-auto max-w-3xl space-y-4 p-6">
      <div className="flex items-center gap-2">
        <BackButton
          onClick={() => window.location.assign(`#/tour-detail?id=${tourId}`)}
        />
        <div className="flex-1">
          <h1 className="text-2xl font-bold">Tour Members</h1>
          <p className="text-muted-foreground">{String(tour?.name ?? "")}</p>
        </div>
        <Button onClick={() => setAdding(true)}> Add Member</Button>
      </div>
      {members.length === 0 ? (
        <div className="text-center">
          <p className="font-semibold">No Members Assigned</p>
          <p>
            Add members from your organisation to give them access to this tour.
          </p>
          <Button onClick={() => setAdding(true)}> Add First Member</Button>
        </div>
      ) : (
        members.map((m) => {
          const p = m.profile as Row;
          const self = m.user_id === user.id;
          const [label, colour] =
            ROLE_LABEL[String(m.tour_role)] ?? ROLE_LABEL.viewer!;
          return (
            <div
              key={String(m.id)}
              className="flex items-center gap-3 rounded border p-3"
            >
              <div className="flex h-9 w-9 items-center justify-center rounded-full bg-violet-600 text-white">
                {String(p.full_name || p.email || "?")
                  .charAt(0)
                  .toUpperCase()}
              </div>
              <div className="flex-1">
                <div>{String(p.full_name || p.email)}</div>
                {p.full_name ? (
                  <div className="text-xs text-muted-foreground">
                    {String(p.email)}
                  </div>
                ) : null}
              </div>
              {self ? (
                <Badge className={colour}>{label} (you)</Badge>
              ) : (
                <>
                  <select
                    aria-label="Tour role"
                    className="h-8 rounded border bg-transparent px-1"
                    value={String(m.tour_role)}
                    onChange={(e) => {
                      const next = e.target.value;
                      void changeMember(
                        () =>
                          updateTourMemberRole(tourId, String(m.user_id), next),
                        "Role updated",
                      );
                    }}
                  >
                    <option value="editor">Editor</option>
                    <option value="viewer">Viewer</option>
                  </select>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label="Remove"
                    onClick={async () => {
                      const ok = await confirm({
                        title: "Remove Member",
                        message: `Remove ${String(p.email)} from this tour?`,
                        confirmText: "Remove",
                        cancelText: "Cancel",
                        destructive: true,
                      });
                      if (!ok) return;
                      await changeMember(
                        () => removeUserFromTour(tourId, String(m.user_id)),
                        "Member removed from tour",
                      );
                    }}
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                </>
              )}
            </div>
          );
        })
      )}
      <Dialog open={adding} onOpenChange={setAdding}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Add Tour Member</DialogTitle>
          </DialogHeader>
          <div className="space-y-3">
            {org.filter((o) => !onTour.has(o.user_id)).length > 0 && (
              <div>
                <p className="text-sm">From your organisation:</p>
                <div className="flex flex-wrap gap-1">
                  {org
                    .filter((o) => !onTour.has(o.user_id))
                    .slice(0, 10)
                    .map((o) => (
                      <Button
                        key={String(o.email)}
                        size="sm"
                        variant="outline"
                        onClick={() => setEmail(String(o.email))}
                      >
                        {String(o.name || o.email)}
                      </Button>
                    ))}
                </div>
              </div>
            )}
            <Label htmlFor="memberEmail">Email Address</Label>
            <Input
              id="memberEmail"
              type="email"
              placeholder="name@example.com"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
            <Label htmlFor="memberRole">Tour Role</Label>
            <select
              id="memberRole"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={role}
              onChange={(e) => setRole(e.target.value)}
            >
              <option value="editor">Editor — Can edit all tour data</option>
              <option value="viewer">Viewer — Read-only access</option>
            </select>
            <Button onClick={add} disabled={!email.trim() || busy}>
              Add to Tour
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </div>
  );
}
