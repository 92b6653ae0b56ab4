import { Loader2, Trash2 } from "lucide-react";
import { useState } from "react";
import { Badge, Button, Card, CardContent, useConfirm } from "../../kit";
import { StorageImage } from "../../sync";
import { normalizeEmail } from "../accessRules";
import type { CurrentUser } from "../auth";
import { directoryEntities as E, type Row } from "../hooks/useUserDirectory";
import { messageOf } from "../logger";
import { adminDeleteUser } from "../permissions";
import { moduleAbbreviation } from "../userDirectory";
import { AssignArtistDialog } from "./AssignArtistDialog";

/**
 * One user of the directory: picture, name, status and role, their artist assignments, and what
 * the administrator may do with them (assign an artist, promote, disable or enable, delete).
 */
export function UserCard({
  u,
  me,
  permissions,
  artists,
  listed,
  developer,
  canPromote,
  onChanged,
}: {
  u: Row;
  me: CurrentUser;
  permissions: Row[];
  artists: Row[];
  /** The users listed on the page, whose tours' access lists an assignment updates. */
  listed: Row[];
  developer: boolean;
  canPromote: boolean;
  onChanged: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const [assigning, setAssigning] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const email = normalizeEmail(u.email as string);
  const assignments = permissions.filter(
    (p) => normalizeEmail(p.user_email as string) === email,
  );
  const status = String(u.status || "active");
  const self = u.id === me.id;
  const name = String(u.full_name || u.email);
  const setStatus = async (next: string) => {
    await E()
      .User!.update(String(u.id), { status: next })
      .catch((e) => alert(messageOf(e)));
    await onChanged();
  };
  return (
    <Card>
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
                  <span>({modules.map(moduleAbbreviation).join(", ")})</span>
                )}
                <button
                  type="button"
                  aria-label="Remove assignment"
                  onClick={async () => (
                    await E().ArtistUserPermission!.delete(String(p.id)),
                    onChanged()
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
            onClick={() => setAssigning(true)}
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
                    .then(() => onChanged());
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
                setStatus(status === "disabled" ? "active" : "disabled")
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
                  setDeleting(true);
                  try {
                    await adminDeleteUser(String(u.id));
                    await onChanged();
                  } catch (e) {
                    alert(`Failed to delete user: ${messageOf(e)}`);
                  } finally {
                    setDeleting(false);
                  }
                }}
              >
                {deleting ? (
                  <Loader2 className="h-4 w-4 animate-spin" />
                ) : (
                  <Trash2 className="h-4 w-4" />
                )}
              </Button>
            )}
        </div>
      </CardContent>
      {assigning && (
        <AssignArtistDialog
          user={u}
          admin={me}
          listed={listed}
          artists={artists.filter(
            (a) =>
              !permissions.some(
                (p) =>
                  p.artist_id === a.id &&
                  normalizeEmail(p.user_email as string) === email,
              ),
          )}
          onClose={() => setAssigning(false)}
          onDone={() => void onChanged()}
        />
      )}
    </Card>
  );
}
