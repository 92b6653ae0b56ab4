import { Loader2, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Badge,
  Button,
  Checkbox,
  Input,
  Label,
  toast,
  useConfirm,
} from "../../../kit";
import {
  ALL_MODULES,
  getArtistMembers,
  inviteToArtist,
  removeFromArtist,
  setModuleAccess,
  updateArtistMemberRole,
} from "../../../identity";
import { failureText } from "../artistData";
import {
  defaultInviteModules,
  inviteTarget,
  isArtistOwner,
  memberDisplayName,
  memberSecondaryEmail,
  moduleLabel,
  type Row,
} from "../memberInvite";

interface Props {
  artistId: string;
  /** The artist's owner e-mail: that member shows as owner, with every module and no removal. */
  ownerEmail?: unknown;
  members: Row[];
  modules: Record<string, string[]>;
  loading: boolean;
  reload(): Promise<void>;
  setModules(memberId: string, modules: string[]): void;
}

function ModuleBoxes({
  idPrefix,
  value,
  onChange,
  disabled,
}: {
  idPrefix: string;
  value: string[];
  onChange(next: string[]): void;
  disabled?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-3">
      {ALL_MODULES.map((m) => (
        <div key={m} className="flex items-center gap-1">
          <Checkbox
            id={`${idPrefix}-${m}`}
            checked={value.includes(m)}
            disabled={disabled}
            onCheckedChange={(c) =>
              onChange(
                c === true
                  ? [...value.filter((x) => x !== m), m]
                  : value.filter((x) => x !== m),
              )
            }
          />
          <Label htmlFor={`${idPrefix}-${m}`}>{moduleLabel(m)}</Label>
        </div>
      ))}
    </div>
  );
}

/** Members of the artist: invite with modules, role, removal and each member's modules. */
export function UsersTab({
  artistId,
  ownerEmail,
  members,
  modules,
  loading,
  reload,
  setModules,
}: Props) {
  const confirm = useConfirm();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("viewer");
  const [inviteModules, setInviteModules] =
    useState<string[]>(defaultInviteModules);
  const [busy, setBusy] = useState(false);

  async function invite() {
    const address = email.trim();
    setBusy(true);
    try {
      const invited = await inviteToArtist(artistId, address, role);
      let target = inviteTarget(invited, [], address);
      if (!target)
        target = inviteTarget(null, await getArtistMembers(artistId), address);
      if (target) await setModuleAccess(target, inviteModules);
      setEmail("");
      await reload();
      toast({ title: "Invited", description: `${address} added as ${role}` });
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
    }
  }

  async function changeRole(m: Row, next: string) {
    try {
      await updateArtistMemberRole(artistId, String(m.id), next);
      await reload();
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function remove(m: Row) {
    const ok = await confirm({
      title: "Remove Member",
      message: "Remove this member?",
      confirmText: "Remove",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    try {
      await removeFromArtist(artistId, String(m.id));
      await reload();
      toast({ title: "Removed", description: "Member removed from artist" });
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function changeModules(m: Row, next: string[]) {
    const id = String(m.id);
    setModules(id, next); // the box changes first
    try {
      await setModuleAccess(id, next);
    } catch (e) {
      toast({
        title: "Error",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  return (
    <div className="space-y-4">
      <div className="space-y-3 rounded-md border p-3">
        <h3 className="font-semibold">Invite User</h3>
        <div className="flex gap-2">
          <Input
            aria-label="Invite email"
            type="email"
            placeholder="Email"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <select
            aria-label="Invite role"
            className="h-9 rounded-md border bg-transparent px-2"
            value={role}
            onChange={(e) => setRole(e.target.value)}
          >
            <option value="editor">Editor</option>
            <option value="viewer">Viewer</option>
          </select>
        </div>
        <div className="text-sm font-medium">Module Access</div>
        <ModuleBoxes
          idPrefix="invite"
          value={inviteModules}
          onChange={setInviteModules}
        />
        <Button disabled={!email.trim() || busy} onClick={() => invite()}>
          Invite
        </Button>
      </div>
      {loading ? (
        <Loader2
          className="h-5 w-5 animate-spin"
          aria-label="Loading members"
        />
      ) : members.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No members yet. Invite someone above.
        </p>
      ) : (
        members.map((m) => {
          const id = String(m.id);
          const secondary = memberSecondaryEmail(m);
          const owner = isArtistOwner(m, ownerEmail);
          return (
            <div
              key={id}
              className="space-y-2 rounded-md border p-3"
              data-testid="artist-member"
            >
              <div className="flex items-center justify-between gap-2">
                <div>
                  <div className="font-medium">{memberDisplayName(m)}</div>
                  {secondary && (
                    <div className="text-xs text-muted-foreground">
                      {secondary}
                    </div>
                  )}
                  {!m.user_id && (
                    <div className="text-xs text-amber-600">
                      Pending - invite sent
                    </div>
                  )}
                </div>
                {owner ? (
                  <Badge className="bg-purple-600">Owner • Full Access</Badge>
                ) : (
                  <div className="flex items-center gap-2">
                    <select
                      aria-label="Member role"
                      className="h-9 rounded-md border bg-transparent px-2"
                      value={String(m.role ?? "viewer")}
                      onChange={(e) => void changeRole(m, e.target.value)}
                    >
                      <option value="admin">Admin</option>
                      <option value="editor">Editor</option>
                      <option value="viewer">Viewer</option>
                    </select>
                    <Button
                      size="icon"
                      variant="ghost"
                      aria-label="Remove member"
                      onClick={() => remove(m)}
                    >
                      <Trash2 className="h-4 w-4" />
                    </Button>
                  </div>
                )}
              </div>
              <div className="text-sm font-medium">Module Access</div>
              {owner ? (
                <ModuleBoxes
                  idPrefix={`member-${id}`}
                  value={[...ALL_MODULES]}
                  onChange={() => undefined}
                  disabled
                />
              ) : (
                <ModuleBoxes
                  idPrefix={`member-${id}`}
                  value={modules[id] ?? []}
                  onChange={(next) => void changeModules(m, next)}
                />
              )}
            </div>
          );
        })
      )}
    </div>
  );
}
