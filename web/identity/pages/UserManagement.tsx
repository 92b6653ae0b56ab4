import { Loader2 } from "lucide-react";
import { useMemo, useState } from "react";
import { Button, navigateToPage } from "../../kit";
import { normalizeEmail } from "../accessRules";
import { InviteTeamMemberDialog } from "../components/InviteTeamMemberDialog";
import { UserCard } from "../components/UserCard";
import {
  PendingInvites,
  UserFilters,
  type UserFilterValues,
} from "../components/UserListTools";
import { useUserDirectory } from "../hooks/useUserDirectory";
import { isSuperAdmin } from "../permissions";
import { superAdminEmails } from "../settings";
import { filterUsers, visibleUsers } from "../userDirectory";

/** Administrators' list of users with their artist assignments and team invitations. */
export default function UserManagement() {
  const {
    me,
    team,
    allowed,
    profiles,
    permissions,
    artists,
    teamEmails,
    invites,
    reload,
  } = useUserDirectory();
  const [filters, setFilters] = useState<UserFilterValues>({
    search: "",
    status: "all",
    artist: "all",
  });
  const [inviting, setInviting] = useState(false);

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
      <UserFilters filters={filters} onChange={setFilters} artists={artists} />
      <PendingInvites invites={invites} onChanged={reload} />
      {shown.length === 0 && (
        <p className="text-muted-foreground">No users found</p>
      )}
      {shown.map((u) => (
        <UserCard
          key={String(u.id)}
          u={u}
          me={me}
          permissions={permissions}
          artists={artists}
          listed={shown}
          developer={developer}
          canPromote={canPromote}
          onChanged={reload}
        />
      ))}
      {team && (
        <InviteTeamMemberDialog
          open={inviting}
          onOpenChange={setInviting}
          inviter={me}
          team={team}
          artists={artists}
          onSent={reload}
        />
      )}
    </div>
  );
}
