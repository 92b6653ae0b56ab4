import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "../../../kit";
import { verifyPassword } from "../artistData";

/**
 * Asks for the user's password again before bank details are shown. The typed password lives
 * only in this dialog's state and is cleared after every try.
 */
export function VerifyIdentityDialog({
  open,
  email,
  onClose,
  onVerified,
}: {
  open: boolean;
  email: string;
  onClose(): void;
  onVerified(): void;
}) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  async function verify() {
    setBusy(true);
    setError(null);
    const typed = password;
    setPassword("");
    const verdict = await verifyPassword(email, typed);
    setBusy(false);
    if (verdict === "ok") {
      onVerified();
      onClose();
    } else
      setError(
        verdict === "wrong" ? "Incorrect password" : "Verification failed",
      );
  }

  const close = () => {
    setPassword("");
    setError(null);
    onClose();
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Verify Identity</DialogTitle>
          <DialogDescription>
            Please re-enter your password to view bank details.
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-1">
          <Label htmlFor="verify-password">Password</Label>
          <Input
            id="verify-password"
            type="password"
            autoComplete="current-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void verify();
              }
            }}
          />
          {error && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={close}>
            Cancel
          </Button>
          <Button disabled={busy} onClick={() => verify()}>
            Verify
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
