import { Eye, EyeOff, Loader2 } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import {
  Alert,
  AlertDescription,
  Button,
  createPageUrl,
  Input,
  Label,
  navigateToPage,
} from "../../kit";
import { auth } from "../auth";
import {
  offlineRefusal,
  passwordProblem,
  thrownMessage,
  type LandingMode,
} from "../formRules";
import { logger, messageOf } from "../logger";

function useBrowserOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener("online", up);
    window.addEventListener("offline", down);
    return () => {
      window.removeEventListener("online", up);
      window.removeEventListener("offline", down);
    };
  }, []);
  return online;
}

const SIGNED_UP_AND_IN = "Account created! You're signed in.";
const SIGNED_UP_CONFIRM = "Account created! Check your email to verify.";

/** The public landing page: sign in, create an account, or ask for a reset e-mail. */
export default function Landing() {
  const [mode, setMode] = useState<LandingMode>("signin");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [fullName, setFullName] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [checking, setChecking] = useState(true);
  const online = useBrowserOnline();
  const navigate = useNavigate();
  // Inside the app: a reload is not needed to start clean and fails offline in a browser.
  const goHome = () => navigate(createPageUrl("Index"), { replace: true });

  useEffect(() => {
    let gone = false;
    auth
      .isAuthenticated()
      .then((yes) => {
        if (yes && !gone) navigateToPage("Index");
      })
      .catch((e) => logger.warn("[Landing] Auth check error:", messageOf(e)))
      .finally(() => !gone && setChecking(false));
    return () => {
      gone = true;
    };
  }, []);

  const switchMode = (next: LandingMode) => {
    setMode(next);
    setError("");
    setSuccess("");
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    setBusy(true);
    setError("");
    setSuccess("");
    try {
      const refusal = navigator.onLine ? null : offlineRefusal(mode);
      if (refusal) {
        setError(refusal);
        return;
      }
      if (mode === "signin") {
        const { data, error: failure } = await auth.signIn(email, password);
        if (failure) setError(failure.message);
        else if (data.user) {
          setSuccess("Signed in! Redirecting...");
          setTimeout(goHome, 1_000);
        }
      } else if (mode === "signup") {
        const problem = passwordProblem(password, confirmation);
        if (problem) {
          setError(problem);
          return;
        }
        const { data, error: failure } = await auth.signUp(email, password);
        if (failure) setError(failure.message);
        else if (data.user && data.session) {
          // The backend signed the new account in at once: finish a full sign-in (offline
          // credentials, cached session, first sync) and go on to Home.
          const signedIn = await auth.signIn(email, password);
          if (signedIn.error) {
            setError(signedIn.error.message);
            return;
          }
          if (fullName.trim())
            await auth
              .updateMe({ full_name: fullName.trim() })
              .catch(() => undefined);
          setSuccess(SIGNED_UP_AND_IN);
          setTimeout(goHome, 1_000);
        } else if (data.user) {
          setSuccess(SIGNED_UP_CONFIRM);
          setEmail("");
          setPassword("");
          setConfirmation("");
          setFullName("");
        }
      } else {
        const { error: failure } = await auth.resetPassword(email);
        if (failure) setError(failure.message);
        else {
          setSuccess("Password reset email sent!");
          setTimeout(() => {
            setMode("signin");
            setEmail("");
          }, 3_000);
        }
      }
    } catch (e) {
      setError(thrownMessage(e, navigator.onLine));
    } finally {
      setBusy(false);
    }
  }

  if (checking) return <div className="min-h-screen bg-background" />;

  const label =
    mode === "signin"
      ? "Sign In"
      : mode === "signup"
        ? "Create Account"
        : "Send Reset Link";
  return (
    <div className="flex min-h-screen flex-col bg-background text-foreground md:flex-row">
      <div className="flex flex-col items-center justify-center gap-2 p-8 md:w-1/2">
        <img src="/logo.png" alt="The Quelvar Suite" className="h-24 w-24" />
        <h1 className="text-3xl font-bold tracking-widest">QUELVAR SUITE</h1>
        <p className="text-muted-foreground">by Quelvar Tours</p>
      </div>
      <div className="flex flex-1 items-center justify-center p-8">
        <form
          onSubmit={submit}
          className="w-full max-w-sm space-y-4"
          data-testid="landing-form"
        >
          {!online && (
            <Alert>
              <AlertDescription>
                You're offline. Sign in with your email and password if you've
                logged in before.
              </AlertDescription>
            </Alert>
          )}
          {error && (
            <Alert variant="destructive" role="alert" data-testid="form-error">
              <AlertDescription>{error}</AlertDescription>
            </Alert>
          )}
          {success && (
            <Alert role="status">
              <AlertDescription>{success}</AlertDescription>
            </Alert>
          )}
          {mode === "signup" && (
            <div className="space-y-1">
              <Label htmlFor="fullName">Full Name</Label>
              <Input
                id="fullName"
                placeholder="John Doe"
                value={fullName}
                disabled={busy}
                onChange={(e) => setFullName(e.target.value)}
              />
            </div>
          )}
          <div className="space-y-1">
            <Label htmlFor="email">Email</Label>
            <Input
              id="email"
              type="email"
              required
              placeholder="you@example.com"
              value={email}
              disabled={busy}
              onChange={(e) => setEmail(e.target.value)}
            />
          </div>
          {mode !== "forgot" && (
            <div className="space-y-1">
              <div className="flex items-center justify-between">
                <Label htmlFor="password">Password</Label>
                {mode === "signin" && (
                  <button
                    type="button"
                    className="text-xs text-violet-600 dark:text-violet-400 hover:underline"
                    onClick={() => {
                      setMode("forgot");
                      setError("");
                    }}
                  >
                    Forgot password?
                  </button>
                )}
              </div>
              <div className="relative">
                <Input
                  id="password"
                  type={showPassword ? "text" : "password"}
                  required
                  minLength={6}
                  placeholder="••••••••"
                  value={password}
                  disabled={busy}
                  onChange={(e) => setPassword(e.target.value)}
                />
                <button
                  type="button"
                  aria-label={showPassword ? "Hide password" : "Show password"}
                  className="absolute right-2 top-2 text-muted-foreground"
                  onClick={() => setShowPassword((s) => !s)}
                >
                  {showPassword ? (
                    <EyeOff className="h-4 w-4" />
                  ) : (
                    <Eye className="h-4 w-4" />
                  )}
                </button>
              </div>
            </div>
          )}
          {mode === "signup" && (
            <div className="space-y-1">
              <Label htmlFor="confirmPassword">Confirm Password</Label>
              <Input
                id="confirmPassword"
                type={showPassword ? "text" : "password"}
                required
                minLength={6}
                placeholder="••••••••"
                value={confirmation}
                disabled={busy}
                onChange={(e) => setConfirmation(e.target.value)}
              />
            </div>
          )}
          <Button type="submit" className="w-full" disabled={busy}>
            {busy && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}
            {label}
          </Button>
          <div className="text-center text-sm text-muted-foreground">
            {mode === "signin" && (
              <>
                Don't have an account?{" "}
                <button
                  type="button"
                  className="text-violet-600 dark:text-violet-400 hover:underline"
                  onClick={() => switchMode("signup")}
                >
                  Sign up
                </button>
              </>
            )}
            {mode === "signup" && (
              <>
                Already have an account?{" "}
                <button
                  type="button"
                  className="text-violet-600 dark:text-violet-400 hover:underline"
                  onClick={() => switchMode("signin")}
                >
                  Sign in
                </button>
              </>
            )}
            {mode === "forgot" && (
              <button
                type="button"
                className="text-violet-600 dark:text-violet-400 hover:underline"
                onClick={() => switchMode("signin")}
              >
                ← Back to sign in
              </button>
            )}
          </div>
        </form>
      </div>
    </div>
  );
}
