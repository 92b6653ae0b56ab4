import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "../../kit";
import { DEFAULT_ALLOWED_MODULES } from "../accessRules";
import { messageOf } from "../logger";
import { sendTeamInvite, type Person } from "../teams";

type Row = Record<string, unknown>;
export const MODULE_CHOICES: Array<[string, string]> = [
  ["budgeting", "Budgeting"],
  ["on_the_road", "On The Road"],
  ["quelvar", "Quelvar"],
  ["merch", "Merch"],
];

export function ModuleChecks({
  value,
  onChange,
}: {
  value: string[];
  onChange: (v: string[]) => void;
}) {
  return (
    <div className="flex flex-wrap gap-3">
      {MODULE_CHOICES.map(([key, label]) => (
        <label key={key} className="flex items-center gap-1 text-sm">
          <input
            type="checkbox"
            checked={value.includes(key)}
            onChange={(e) =>
              onChange(
                e.target.checked
                  ? [...value, key]
                  : value.filter((m) => m !== key),
              )
            }
          />
          {label}
        </label>
      ))}
    </div>
  );
}

export function InviteTeamMemberDialog(props: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  inviter: Person;
  team: Row;
  artists: Row[];
  onSent: () => void;
}) {
  const [email, setEmail] = useState("");
  const [artistId, setArtistId] = useState("");
  const [role, setRole] = useState<"editor" | "viewer">("editor");
  const [modules, setModules] = useState<string[]>([
    ...DEFAULT_ALLOWED_MODULES,
  ]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function submit() {
    const artist = props.artists.find((a) => a.id === artistId);
    if (!artist) return;
    setBusy(true);
    setError("");
    try {
      await sendTeamInvite({
        inviter: props.inviter,
        team: props.team,
        email,
        artist: { id: String(artist.id), name: String(artist.name) },
        role,
        modules,
      });
      props.onSent();
      props.onOpenChange(false);
      setEmail("");
      setArtistId("");
      setRole("editor");
      setModules([...DEFAULT_ALLOWED_MODULES]);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Invite Team Member</DialogTitle>
        </DialogHeader>
        <div className="space-y-3">
          {error && (
            <p role="alert" className="text-sm text-red-500">
              {error}
            </p>
          )}
          <Label htmlFor="inviteEmail">Email</Label>
          <Input
            id="inviteEmail"
            type="email"
            required
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <Label htmlFor="inviteArtist">Artist</Label>
          <select
            id="inviteArtist"
            className="h-9 w-full rounded-md border bg-transparent px-2"
            value={artistId}
            onChange={(e) => setArtistId(e.target.value)}
          >
            <option value="">Select artist...</option>
            {props.artists.map((a) => (
              <option key={String(a.id)} value={String(a.id)}>
                {String(a.name)}
              </option>
            ))}
          </select>
          <Label htmlFor="inviteRole">Role</Label>
          <select
            id="inviteRole"
            className="h-9 w-full rounded-md border bg-transparent px-2"
            value={role}
            onChange={(e) => setRole(e.target.value as "editor" | "viewer")}
          >
            <option value="editor">Editor</option>
            <option value="viewer">Viewer</option>
          </select>
          <Label>Modules</Label>
          <ModuleChecks value={modules} onChange={setModules} />
          <Button
            onClick={submit}
            disabled={!artistId || !email.trim() || busy}
          >
            Send Invitation
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
