import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Label,
} from "../../kit";
import { api } from "../../sync";
import { DEFAULT_ALLOWED_MODULES, normalizeEmail } from "../accessRules";
import type { CurrentUser } from "../auth";
import { directoryEntities as E, type Row } from "../hooks/useUserDirectory";
import { logger, messageOf } from "../logger";
import { webAppBaseUrl } from "../settings";
import { updateLegacyTourAccess } from "../teams";
import { ModuleChecks } from "./InviteTeamMemberDialog";

/** Gives a user access to one more artist at a level and modules, and tells them by e-mail. */
export function AssignArtistDialog(props: {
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
