import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  Alert,
  AlertDescription,
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  Input,
  useOnceSubmit,
  Label,
} from "../../kit";
import { adoptSessionFromLink, auth } from "../auth";
import { passwordProblem } from "../formRules";
import { logger, messageOf } from "../logger";

const LINK_ERROR =
  "Invalid or expired reset link. Please request a new password reset.";

function goToLanding(): void {
  const hashRouting = window.location.hash.startsWith("#/");
  if (hashRouting) window.location.hash = "#/landing";
  else {
    window.history.pushState({}, "", "/landing");
    window.dispatchEvent(new PopStateEvent("popstate"));
  }
}

/** Opened by the reset e-mail's link: sets a new password for the account the link signed in. */
export default function ResetPassword() {
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const [linkError, setLinkError] = useState(false);
  const [done, setDone] = useState(false);

  useEffect(() => {
    void (async () => {
      try {
        await adoptSessionFromLink();
        const { data } = await auth.getCurrentSession();
        if (!data.session) {
          setLinkError(true);
          setError(LINK_ERROR);
        }
      } catch (e) {
        logger.error("Session check error:", messageOf(e));
        setLinkError(true);
        setError(LINK_ERROR);
      }
    })();
  }, []);

  const { onSubmit, busy } = useOnceSubmit(async () => {
    setError("");
    const problem = passwordProblem(password, confirmation);
    if (problem) {
      setError(problem);
      return;
    }
    const { error: failure } = await auth.updatePassword(password);
    if (failure) {
      logger.error("Password update error:", failure);
      setError(
        failure.message || "Failed to update password. Please try again.",
      );
      return;
    }
    setDone(true);
    setTimeout(goToLanding, 3_000);
  });

  const disabled = busy || linkError;
  return (
    <div className="flex min-h-screen items-center justify-center bg-slate-950 p-4">
      <Card className="w-full max-w-md">
        <CardHeader>
          <CardTitle>Reset Your Password</CardTitle>
          <CardDescription>Enter your new password below</CardDescription>
        </CardHeader>
        <CardContent>
          {done ? (
            <Alert role="status">
              <AlertDescription>
                Password updated successfully! Redirecting to sign in...
              </AlertDescription>
            </Alert>
          ) : (
            <form onSubmit={onSubmit} className="space-y-4">
              {error && (
                <Alert
                  variant="destructive"
                  role="alert"
                  data-testid="form-error"
                >
                  <AlertDescription>{error}</AlertDescription>
                </Alert>
              )}
              <div className="space-y-1">
                <Label htmlFor="newPassword">New Password</Label>
                <Input
                  id="newPassword"
                  type="password"
                  required
                  minLength={6}
                  placeholder="••••••••"
                  value={password}
                  disabled={disabled}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </div>
              <div className="space-y-1">
                <Label htmlFor="confirmNewPassword">Confirm New Password</Label>
                <Input
                  id="confirmNewPassword"
                  type="password"
                  required
                  minLength={6}
                  placeholder="••••••••"
                  value={confirmation}
                  disabled={disabled}
                  onChange={(e) => setConfirmation(e.target.value)}
                />
              </div>
              <Button type="submit" className="w-full" disabled={disabled}>
                {busy ? (
                  <>
                    <Loader2 className="mr-2 h-4 w-4 animate-spin" /> Updating
                    password...
                  </>
                ) : (
                  "Update Password"
                )}
              </Button>
              {linkError && (
                <Button
                  type="button"
                  variant="outline"
                  className="w-full"
                  onClick={goToLanding}
                >
                  Back to Sign In
                </Button>
              )}
            </form>
          )}
        </CardContent>
      </Card>
    </div>
  );
}
