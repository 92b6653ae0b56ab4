import { X } from "lucide-react";
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  Input,
  useConfirm,
} from "../../kit";
import { directoryEntities as E, type Row } from "../hooks/useUserDirectory";
import { logger, messageOf } from "../logger";

export interface UserFilterValues {
  search: string;
  status: string;
  artist: string;
}

/** The directory's search box and its status and artist filters. */
export function UserFilters({
  filters,
  onChange,
  artists,
}: {
  filters: UserFilterValues;
  onChange: (f: UserFilterValues) => void;
  artists: Row[];
}) {
  return (
    <div className="flex gap-2">
      <Input
        placeholder="Search by name or email..."
        value={filters.search}
        onChange={(e) => onChange({ ...filters, search: e.target.value })}
      />
      <select
        aria-label="Status"
        className="h-9 rounded border bg-transparent px-2"
        value={filters.status}
        onChange={(e) => onChange({ ...filters, status: e.target.value })}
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
        onChange={(e) => onChange({ ...filters, artist: e.target.value })}
      >
        <option value="all">All Artists</option>
        {artists.map((a) => (
          <option key={String(a.id)} value={String(a.name)}>
            {String(a.name)}
          </option>
        ))}
      </select>
    </div>
  );
}

/** The team's invitations not yet answered, each of which may be cancelled. */
export function PendingInvites({
  invites,
  onChanged,
}: {
  invites: Row[];
  onChanged: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  if (invites.length === 0) return null;
  return (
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
                await onChanged();
              }}
            >
              <X className="h-4 w-4" />
            </Button>
          </div>
        ))}
      </CardContent>
    </Card>
  );
}
