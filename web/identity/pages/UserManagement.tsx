import { Loader2, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import {
  Badge,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  navigateToPage,
  useConfirm,
} from "../../kit";
import { api, StorageImage } from "../../sync";
import { DEFAULT_ALLOWED_MODULES, normalizeEmail } from "../accessRules";
import { auth, type CurrentUser } from "../auth";
import {
  InviteTeamMemberDialog,
  ModuleChecks,
} from "../components/InviteTeamMemberDialog";
import { logger, messageOf } from "../logger";
import {
  adminDeleteUser,
  isSuperAdmin,
  isSuperAdminAsync,
} from "../permissions";
import { superAdminEmails, webAppBaseUrl } from "../settings";
import { ensureAdminTeam, updateLegacyTourAccess } from "../teams";
import {
  filterUsers,
  mayManageUsers,
  moduleAbbreviation,
  visibleUsers,
} from "../userDirectory";

type Row = Record<string, unknown>;
const E = () =>
  api.entities as unknown as Record<
    string,
    {
      list(): Promise<Row[]>;
      filter(c: Row): Promise<Row[]>;
      create(r: Row): Promise<Row>;
      update(id: string, c: Row): Promise<Row>;
      delete(id: string): Promise<void>;
    }
  >;

/** Administrators' list of users with their artist assignments and team invitations. */
export default function UserManagement() {
  const confirm = useConfirm();
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [team, setTeam] = useState<Row | null>(null);
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const [profiles, setProfiles] = useState<Row[]>([]);
  const [permissions, setPermissions] = useState<Row[]>([]);
  const [artists, setArtists] = useState<Row[]>([]);
  const [teamEmails, setTeamEmails] = useState<string[]>([]);
  const [invites, setInvites] = useState<Row[]>([]);
  const [filters, setFilters] = useState({
    search: "",
    status: "all",
    artist: "all",
  });
  const [inviting, setInviting] = useState(false);
  const [assigning, setAssigning] = useState<Row | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);

  const refresh = useCallback(async (t: Row | null) => {
    const [p, perms, a] = await Promise.all([
      E().User!.list(),
      E().ArtistUserPermission!.list(),
      E().Artist!.list(),
    ]);
    setProfiles(p);
    setPermissions(perms);
    setArtists(a);
    if (t) {
      setTeamEmails(
        (await E().TeamMember!.filter({ team_id: t.id })).map((m) =>
          String(m.user_email ?? ""),
        ),
      );
      setInvites(
        await E().TeamInvite!.filter({ team_id: t.id, status: "pending" }),
      );
    }
  }, []);

  useEffect(() => {
    void (async () => {
      try {
        const user = await auth.me();
        setMe(user);
        const t = await ensureAdminTeam(user);
        setTeam(t);
        const sa = await isSuperAdminAsync(user.email as string);
        const ok = mayManageUsers(user, sa, !!t);
        setAllowed(ok);
        if (ok) await refresh(t);
      } catch (e) {
        logger.error("[UserManagement] Start failed:", messageOf(e));
        setAllowed(false);
      }
    })();
  }, [refresh]);

  const superAdmin = isSuperAdmin(me?.email as string);
  const shown = useMemo(
    () =>
      filterUsers(
        me
          ? visibleUsers({
              viewer: me,
              superAdmin,
              profiles,
              teamMemberEmails: teamEmails,
              permissions,
              artists,
            })
          : [],
        permissions,
        filters,
      ),
    [me, superAdmin, profiles, teamEmails, permissions, artists, filters],
  );

  if (allowed === null) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin" />
      </div>
    );
  }
  if (!allowed || !me) {
    return (
      <div className="mx-auto max-w-md space-y-3 p-6 text-center">
        <h1 className="text-xl font-bold">Access Denied</h1>
        <p>Only administrators can manage users</p>
        <Button onClick={() => navigateToPage("Index")}>Back to Home</Button>
      </div>
    );
  }
  const developer = me.role === "developer";
  const canPromote =
    developer &&
    superAdminEmails().includes(normalizeEmail(me.email as string));
  const setStatus = async (u: Row, status: string) => {
    await E()
      .User!.update(String(u.id), { status })
      .catch((e) => alert(messageOf(e)));
    await refresh(team);
  };
  return (
    <div className="mx-auto max-w-5xl space-y-4 p-6">
      <div className="flex items-center justify-between">
        <div>
          <h1 className="text-2xl font-bold">User Management</h1>
          <p className="text-muted-foreground">
            {developer
              ? "Developer Console"
              : "Manage your team and artist permissions"}
          </p>
        </div>
        {team && (me.role === "admin" || superAdmin) && (
          <Button onClick={() => setInviting(true)}>Invite User</Button>
        )}
      </div>
      <div className="flex gap-2">
        <Input
          placeholder="Search by name or email..."
          value={filters.search}
          onChange={(e) => setFilters({ ...filters, search: e.target.value })}
        />
        <select
          aria-label="Status"
          className="h-9 rounded border bg-transparent px-2"
          value={filters.status}
          onChange={(e) => setFilters({ ...filters, status: e.target.value })}
        >
          <option value="all">All Status</option>
          <option value="active">Active</option>
          <option value="invited">Invited</option>
          <option value="disabled">Disabled</option>
        </select>
        <select
          aria-label="Artist"
          className="h-9 rounded border bg-transparent px-2"
          value={filters.artist}
          onChange={(e) => setFilters({ ...filters, artist: e.target.value })}
        >
          <option value="all">All Artists</option>
          {artists.map((a) => (
            <option key={String(a.id)} value={String(a.name)}>
              {String(a.name)}
            </option>
          ))}
        </select>
      </div>
      {invites.length > 0 && (
        <Card>
          <CardHeader>
            <CardTitle>Pending Invites ({invites.length})</CardTitle>
          </CardHeader>
          <CardContent className="space-y-1">
            {invites.map((i) => (
              <div
                key={String(i.id)}
                className="flex items-center justify-between text-sm"
              >
                <span>
                  {String(i.invited_email)} • {String(i.invited_role)}
                </span>
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="Cancel invitation"
                  onClick={async () => {
                    const ok = await confirm({
                      title: "Cancel Invitation",
                      message: `Cancel invitation for ${String(i.invited_email)}?`,
                      confirmText: "Cancel Invitation",
                      cancelText: "Keep",
                      destructive: true,
                    });
                    if (!ok) return;
                    await E()
                      .TeamInvite!.delete(String(i.id))
                      .catch((e) =>
                        logger.warn(
                          "Invite already deleted or not found:",
                          messageOf(e),
                        ),
                      );
                    await refresh(team);
                  }}
                >
                  <X className="h-4 w-4" />
                </Button>
              </div>
            ))}
          </CardContent>
        </Card>
      )}
      {shown.length === 0 && (
        <p className="text-muted-foreground">No users found</p>
      )}
      {shown.map((u) => {
        const email = normalizeEmail(u.email as string);
        const assignments = permissions.filter(
          (p) => normalizeEmail(p.user_email as string) === email,
        );
        const status = String(u.status || "active");
        const self = u.id === me.id;
        const name = String(u.full_name || u.email);
        return (
          <Card key={String(u.id)}>
            <CardContent className="space-y-2 p-4">
              <div className="flex items-center gap-2">
                <div className="flex h-9 w-9 items-center justify-center overflow-hidden rounded-full bg-violet-600 text-white">
                  {u.profile_image_url ? (
                    <StorageImage
                      src={String(u.profile_image_url)}
                      alt=""
                      className="h-full w-full object-cover"
                    />
                  ) : (
                    name.charAt(0).toUpperCase()
                  )}
                </div>
                <span className="font-medium">{name}</span>
                <Badge
                  className={
                    status === "active"
                      ? "bg-green-600"
                      : status === "disabled"
                        ? "bg-red-600"
                        : "bg-amber-500"
                  }
                >
                  {status}
                </Badge>
                {u.role === "developer" && <Badge>Developer</Badge>}
                {u.role === "admin" && <Badge>Admin</Badge>}
                {self && <Badge>You</Badge>}
              </div>
              <div className="text-sm text-muted-foreground">
                {String(u.email ?? "")}
              </div>
              {assignments.length === 0 ? (
                <p className="text-sm">No artist assignments</p>
              ) : (
                assignments.map((p) => {
                  const modules = Array.isArray(p.allowed_modules)
                    ? (p.allowed_modules as string[])
                    : [];
                  return (
                    <div
                      key={String(p.id)}
                      className="flex items-center gap-2 text-sm"
                    >
                      {String(p.artist_name)}
                      <Badge
                        className={
                          p.permission_level === "editor"
                            ? "bg-green-600"
                            : p.permission_level === "commenter"
                              ? "bg-blue-600"
                              : "bg-slate-500"
                        }
                      >
                        {String(p.permission_level)}
                      </Badge>
                      {modules.length > 0 && (
                        <span>
                          ({modules.map(moduleAbbreviation).join(", ")})
                        </span>
                      )}
                      <button
                        type="button"
                        aria-label="Remove assignment"
                        onClick={async () => (
                          await E().ArtistUserPermission!.delete(String(p.id)),
                          refresh(team)
                        )}
                      >
                        ×
                      </button>
                    </div>
                  );
                })
              )}
              <div className="flex flex-wrap gap-2">
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() => setAssigning(u)}
                >
                  Assign Artist
                </Button>
                {canPromote && u.role !== "developer" && (
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={async () => {
                      const ok = await confirm({
                        title: "Promote to Developer",
                        message: `Promote ${name} to Developer?`,
                        confirmText: "Promote",
                        cancelText: "Cancel",
                        destructive: false,
                      });
                      if (ok)
                        await E()
                          .User!.update(String(u.id), { role: "developer" })
                          .then(() => refresh(team));
                    }}
                  >
                    Promote
                  </Button>
                )}
                {!self && u.role !== "developer" && u.role !== "admin" && (
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() =>
                      setStatus(
                        u,
                        status === "disabled" ? "active" : "disabled",
                      )
                    }
                  >
                    {status === "disabled" ? "Enable" : "Disable"}
                  </Button>
                )}
                {!self &&
                  u.role !== "developer" &&
                  (u.role !== "admin" || developer) && (
                    <Button
                      size="icon"
                      variant="ghost"
                      aria-label="Delete user"
                      onClick={async () => {
                        const ok = await confirm({
                          title: "Delete User",
                          message: `Permanently delete ${String(u.email)}? This cannot be undone.`,
                          confirmText: "Delete",
                          cancelText: "Cancel",
                          destructive: true,
                        });
                        if (!ok) return;
                        setDeleting(String(u.id));
                        try {
                          await adminDeleteUser(String(u.id));
                          await refresh(team);
                        } catch (e) {
                          alert(`Failed to delete user: ${messageOf(e)}`);
                        } finally {
                          setDeleting(null);
                        }
                      }}
                    >
                      {deleting === u.id ? (
                        <Loader2 className="h-4 w-4 animate-spin" />
                      ) : (
                        <Trash2 className="h-4 w-4" />
                      )}
                    </Button>
                  )}
              </div>
            </CardContent>
          </Card>
        );
      })}
      {team && (
        <InviteTeamMemberDialog
          open={inviting}
          onOpenChange={setInviting}
          inviter={me}
          team={team}
          artists={artists}
          onSent={() => refresh(team)}
        />
      )}
      {assigning && (
        <AssignArtistDialog
          user={assigning}
          admin={me}
          listed={shown}
          artists={artists.filter(
            (a) =>
              !permissions.some(
                (p) =>
                  p.artist_id === a.id &&
                  normalizeEmail(p.user_email as string) ===
                    normalizeEmail(assigning.email as string),
              ),
          )}
          onClose={() => setAssigning(null)}
          onDone={() => refresh(team)}
        />
      )}
    </div>
  );
}

function AssignArtistDialog(props: {
  user: Row;
  admin: CurrentUser;
  artists: Row[];
  listed: Row[];
  onClose: () => void;
  onDone: () => void;
}) {
  const { user, admin, artists } = props;
  const [artistId, setArtistId] = useState("");
  const [level, setLevel] = useState("viewer");
  const [modules, setModules] = useState<string[]>([
    ...DEFAULT_ALLOWED_MODULES,
  ]);
  const name = String(user.full_name || user.email);

  async function assign() {
    const artist = artists.find((a) => a.id === artistId);
    if (!artist) return;
    await E().ArtistUserPermission!.create({
      user_email: normalizeEmail(user.email as string),
      user_name: name,
      artist_id: artist.id,
      artist_name: artist.name,
      permission_level: level,
      allowed_modules: modules.length ? modules : DEFAULT_ALLOWED_MODULES,
      assigned_by_email: admin.email,
    });
    await updateLegacyTourAccess(String(user.email ?? ""), props.listed).catch(
      (e) =>
        logger.warn(
          "[UserManagement] Tour access lists not updated:",
          messageOf(e),
        ),
    );
    const core = api.integrations.Core as unknown as {
      SendEmail(a: Record<string, unknown>): Promise<unknown>;
    };
    const first = String(
      user.full_name || String(user.email ?? "").split("@")[0],
    );
    await core
      .SendEmail({
        from_name: "The Quelvar Suite",
        to: user.email,
        subject: `You've been added to ${String(artist.name)}`,
        body: `Hi ${first},\n\n${String(admin.full_name || admin.email)} has given you ${level} access to ${String(artist.name)} on The Quelvar Suite.\n\nYou can now view and work with ${String(artist.name)}'s tours.\n\nLog in to get started: ${webAppBaseUrl()}\n\nBest regards,\nThe Quelvar Suite Team`,
      })
      .catch((e) =>
        logger.warn("Failed to send notification email:", messageOf(e)),
      );
    setArtistId("");
    setLevel("viewer");
    setModules([...DEFAULT_ALLOWED_MODULES]);
    props.onDone();
  }

  return (
    <Dialog open onOpenChange={(o) => !o && props.onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Assign Artist to {name}</DialogTitle>
        </DialogHeader>
        <div className="space-y-3">
          <Label htmlFor="assignArtist">Artist</Label>
          {artists.length === 0 ? (
            <p className="text-sm">All artists already assigned</p>
          ) : (
            <select
              id="assignArtist"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={artistId}
              onChange={(e) => setArtistId(e.target.value)}
            >
              <option value="">Select an artist...</option>
              {artists.map((a) => (
                <option key={String(a.id)} value={String(a.id)}>
                  {String(a.name)}
                </option>
              ))}
            </select>
          )}
          <Label htmlFor="assignLevel">Permission Level</Label>
          <select
            id="assignLevel"
            className="h-9 w-full rounded-md border bg-transparent px-2"
            value={level}
            onChange={(e) => setLevel(e.target.value)}
          >
            <option value="viewer">Viewer</option>
            <option value="editor">Editor</option>
          </select>
          <Label>Allowed Modules</Label>
          <ModuleChecks value={modules} onChange={setModules} />
          <Button onClick={assign} disabled={!artistId}>
            Assign
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
