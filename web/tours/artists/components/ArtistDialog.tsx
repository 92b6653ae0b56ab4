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
} from "../../../kit";

/** "New artist" / "Rename artist": one required name; submitting closes the dialog at once. */
export function ArtistDialog(props: {
  open: boolean;
  initialName: string;
  renaming: boolean;
  onClose(): void;
  onSubmit(name: string): void;
}) {
  const { open, initialName, renaming, onClose, onSubmit } = props;
  const [name, setName] = useState(initialName);
  useEffect(() => setName(initialName), [initialName, open]);
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{renaming ? "Rename artist" : "New artist"}</DialogTitle>
        </DialogHeader>
        <form
          className="space-y-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (!name.trim()) return;
            onClose();
            onSubmit(name);
          }}
        >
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
            <Button type="submit">{renaming ? "Update" : "Add"}</Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
