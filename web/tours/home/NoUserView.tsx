import { Button } from "../../kit";

export interface NoUserViewProps {
  online: boolean;
  lightMode: boolean;
  onRetry(): void;
  onContinueOffline(): void;
  onSignInAgain(): void;
  onCopyDiagnostics(): void;
}

/** Shown when the boot flow could establish nobody and did not send the user to sign in. */
export function NoUserView({
  online,
  lightMode,
  onRetry,
  onContinueOffline,
  onSignInAgain,
  onCopyDiagnostics,
}: NoUserViewProps) {
  return (
    <div
      data-testid="home-no-user"
      className="mx-auto flex max-w-md flex-col items-center gap-4 px-6 py-16 text-center"
    >
      <h1
        className={`text-2xl font-bold ${lightMode ? "text-slate-900" : "text-white"}`}
      >
        Can't verify your login right now
      </h1>
      <p className={lightMode ? "text-slate-600" : "text-slate-300"}>
        {online
          ? "The app couldn't confirm your session. You're online, so this is likely a temporary blip."
          : "You're offline. If you were signed in before, try continuing offline and the app will use its local copy."}
      </p>
      <div className="flex flex-wrap justify-center gap-2">
        <Button onClick={onRetry}>Retry</Button>
        <Button variant="outline" onClick={onContinueOffline}>
          Continue offline
        </Button>
        <Button variant="outline" onClick={onSignInAgain}>
          Sign in again
        </Button>
      </div>
      <button
        type="button"
        onClick={onCopyDiagnostics}
        className="text-xs text-slate-500 underline hover:text-slate-400"
      >
        Copy diagnostics to clipboard
      </button>
    </div>
  );
}
