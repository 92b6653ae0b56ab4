import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Textarea,
} from "../../kit";
import { sendAccessRequest } from "../accessRequests";
import { messageOf } from "../logger";

type Step = "choice" | "rename" | "request";

/** Offered when a new artist's name already exists: pick another name, or ask for access. */
export function DuplicateArtistModal(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  existingArtist: { id: string; name?: string | null } | null;
  originalName: string;
  onCreateNew: (name: string) => void;
  onRequested?: () => void;
}) {
  const { open, onOpenChange, existingArtist, originalName, onCreateNew } =
    props;
  const [step, setStep] = useState<Step>("choice");
  const [name, setName] = useState(originalName);
  const [role, setRole] = useState<"viewer" | "editor">("viewer");
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  if (!open || !existingArtist) return null;

  const reset = () => {
    setStep("choice");
    setName(originalName);
    setRole("viewer");
    setMessage("");
  };
  const close = () => {
    reset();
    onOpenChange(false);
  };

  function rename() {
    const next = name.trim();
    if (!next || next === originalName.trim()) {
      alert("Please enter a different artist name");
      return;
    }
    onCreateNew(next);
    close();
  }

  async function request() {
    setSending(true);
    try {
      await sendAccessRequest({
        artist: existingArtist!,
        requestedRole: role,
        message,
      });
      props.onRequested?.();
      alert("Access request sent to artist admins!");
      close();
    } catch (e) {
      const text = messageOf(e);
      alert(
        text === "You already have a pending request for this artist."
          ? text
          : `Failed to send request: ${text}`,
      );
    } finally {
      setSending(false);
    }
  }

  const artistName = existingArtist.name || originalName;
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => (o ? onOpenChange(true) : close())}
    >
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Artist Already Exists</DialogTitle>
        </DialogHeader>
        {step === "choice" && (
          <div className="space-y-3">
            <p>An artist named "{artistName}" already exists.</p>
            <p>What would you like to do?</p>
            <Button className="w-full" onClick={() => setStep("rename")}>
              Create a New Artist (Different Name)
            </Button>
            <Button
              className="w-full"
              variant="outline"
              onClick={() => setStep("request")}
            >
              Request Access to Existing Artist
            </Button>
          </div>
        )}
        {step === "rename" && (
          <div className="space-y-3">
            <p>Enter a unique name for your new artist:</p>
            <Label htmlFor="newArtistName">Artist Name</Label>
            <Input
              id="newArtistName"
              placeholder="Enter different name"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
            <div className="flex gap-2">
              <Button variant="outline" onClick={() => setStep("choice")}>
                Back
              </Button>
              <Button onClick={rename}>Create New Artist</Button>
            </div>
          </div>
        )}
        {step === "request" && (
          <div className="space-y-3">
            <p>Request access to "{existingArtist.name || "Artist"}"</p>
            <Label htmlFor="permissionLevel">Permission Level</Label>
            <select
              id="permissionLevel"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={role}
              onChange={(e) => setRole(e.target.value as "viewer" | "editor")}
            >
              <option value="viewer">Viewer (View only)</option>
              <option value="editor">Editor (Full edit access)</option>
            </select>
            <Label htmlFor="requestMessage">Message (Optional)</Label>
            <Textarea
              id="requestMessage"
              rows={3}
              placeholder="Tell the admin why you need access..."
              value={message}
              onChange={(e) => setMessage(e.target.value)}
            />
            <div className="flex gap-2">
              <Button variant="outline" onClick={() => setStep("choice")}>
                Back
              </Button>
              <Button onClick={request} disabled={sending}>
                {sending ? "Sending..." : "Send Request"}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
