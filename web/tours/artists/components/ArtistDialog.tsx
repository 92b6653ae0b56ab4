import { useEffect, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  useOnceSubmit,
} from "../../../kit";

/**
 * "New artist" / "Rename artist": one required name, sent once however often it is submitted.
 * The dialog closes once the write is done; when it is refused it stays open with the name typed.
 */
export function ArtistDialog(props: {
  open: boolean;
  initialName: string;
  renaming: boolean;
  onClose(): void;
  /** Resolves to whether the name was taken in. */
  onSubmit(name: string): Promise<boolean>;
}) {
  const { open, initialName, renaming, onClose, onSubmit } = props;
  const [name, setName] = useState(initialName);
  useEffect(() => setName(initialName), [initialName, open]);
  const send = useOnceSubmit(async () => {
    if (!name.trim()) return;
    if (await onSubmit(name)) onClose();
  });
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{renaming ? "Rename artist" : "New artist"}</DialogTitle>
        </DialogHeader>
        <form className="space-y-4" onSubmit={send.onSubmit}>
          <div className="space-y-1">
            <Label htmlFor="artist-name">Artist name</Label>
            <Input
              id="artist-name"
              required
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={send.busy}>
              {renaming ? "Update" : "Add"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
