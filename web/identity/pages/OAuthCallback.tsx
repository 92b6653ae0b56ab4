import { CheckCircle2, Loader2, XCircle } from "lucide-react";
import { useEffect, useState } from "react";
import { Card, CardContent } from "../../kit";
import { isDesktopHost } from "../../data";
import { connectWithCode, depositOAuthCode } from "../mailbox";

type Status = "processing" | "success" | "error";

function params(): URLSearchParams {
  const hash = window.location.hash;
  return hash.includes("?")
    ? new URLSearchParams(hash.split("?")[1])
    : new URLSearchParams(window.location.search);
}

function goToProfileLater(): void {
  setTimeout(
    () => window.location.assign(isDesktopHost() ? "/#/profile" : "/Profile"),
    3_000,
  );
}

/** Completes a mailbox connection after the provider's consent screen. */
export default function OAuthCallback() {
  const [status, setStatus] = useState<Status>("processing");
  const [message, setMessage] = useState("Completing authentication...");
  const [carded, setCarded] = useState(false);

  useEffect(() => {
    const q = params();
    const code = q.get("code");
    const error = q.get("error");
    const state = q.get("state");
    const fail = (text: string) => {
      setStatus("error");
      setMessage(text);
    };
    if (state) {
      setCarded(true);
      if (error) return fail(`OAuth error: ${error}`);
      if (!code) return fail("No authorization code received");
      setMessage("Completing authentication…");
      depositOAuthCode(state, code)
        .then(() => {
          setStatus("success");
          setMessage(
            "Authorization complete. You can close this tab and return to the Quelvar Suite app.",
          );
        })
        .catch((e: Error) =>
          fail(e.message || "Failed to relay code to the app"),
        );
      return;
    }
    if (window.opener) {
      // Only the page's own origin receives the code.
      (window.opener as Window).postMessage(
        { type: "oauth_callback", code, error },
        window.location.origin,
      );
      window.close();
      return;
    }
    if (error || !code) {
      fail(error ? `OAuth error: ${error}` : "No authorization code received");
      goToProfileLater();
      return;
    }
    if (isDesktopHost()) {
      fail("No pending OAuth request found");
      goToProfileLater();
      return;
    }
    setCarded(true);
    setMessage("Connecting your email account...");
    connectWithCode(code, undefined)
      .then((answer) => {
        if (answer.success && !answer.error) {
          setStatus("success");
          setMessage(
            `Successfully connected ${answer.connected_email || "Gmail"}`,
          );
        } else fail(answer.error || "Connection failed");
      })
      .catch((e: Error) => fail(e.message || "Connection failed"));
  }, []);

  const icon =
    status === "processing" ? (
      <Loader2 className="h-10 w-10 animate-spin text-violet-500" />
    ) : status === "success" ? (
      <CheckCircle2 className="h-10 w-10 text-green-500" />
    ) : (
      <XCircle className="h-10 w-10 text-red-500" />
    );
  const body = (
    <div
      className="flex flex-col items-center gap-3 text-center"
      data-testid="oauth-status"
      data-status={status}
    >
      {icon}
      <p>{message}</p>
    </div>
  );
  return (
    <div className="flex min-h-screen items-center justify-center bg-slate-950 p-4 text-slate-100">
      {carded ? (
        <Card className="w-full max-w-md">
          <CardContent className="space-y-3 p-6">
            {body}
            {status === "success" && (
              <div className="text-center text-sm">
                <p className="font-semibold">Desktop App</p>
                <p>Your email has been connected successfully.</p>
                <p>
                  You can now close this browser window and return to the
                  Quelvar Suite desktop app.
                </p>
              </div>
            )}
            {status === "error" && (
              <p className="text-center text-sm">
                Please return to the desktop app and try connecting again.
              </p>
            )}
          </CardContent>
        </Card>
      ) : (
        <div>
          {body}
          {status !== "processing" && (
            <p className="mt-2 text-center text-sm text-slate-400">
              Redirecting to profile...
            </p>
          )}
        </div>
      )}
    </div>
  );
}
