import { Loader2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import {
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  useConfirm,
} from "../../kit";
import { isDesktopHost } from "../../data";
import { HostShell } from "../../data/host";
import { edgeFunctions } from "../../sync";
import { messageOf } from "../logger";
import {
  connectWithCode,
  consentUrl,
  emailConnectionStatus,
  REDIRECT_KEY,
  redirectUri,
  startOAuthFlow,
  waitForCode,
} from "../mailbox";

type Connection = Record<string, unknown>;

/** "Connected Email": connect or disconnect the mailbox advancing conversations are sent from. */
export function ConnectedEmailCard({ isAdmin }: { isAdmin: boolean }) {
  const confirm = useConfirm();
  const [connections, setConnections] = useState<Connection[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [waiting, setWaiting] = useState(false);
  const [showDiagnostics, setShowDiagnostics] = useState(false);
  const [diagnostics, setDiagnostics] = useState<Record<
    string,
    unknown
  > | null>(null);
  const cancelled = useRef(false);

  const refresh = useCallback(
    async () => setConnections(await emailConnectionStatus()),
    [],
  );
  useEffect(() => {
    void refresh();
    return () => {
      cancelled.current = true;
    };
  }, [refresh]);

  const connected = (provider: string) =>
    connections.find((c) => c.provider === provider && c.token_saved === true);

  async function connectDesktop() {
    const redirect = redirectUri(true);
    sessionStorage.setItem(REDIRECT_KEY, redirect);
    const state = await startOAuthFlow();
    const url = consentUrl(redirect, state);
    await HostShell.open(url).catch(() => window.open(url, "_blank"));
    cancelled.current = false;
    setWaiting(true);
    try {
      const code = await waitForCode(state, () => cancelled.current);
      if (!code) return;
      const answer = await connectWithCode(code, redirect, state);
      if (answer.success && answer.connected_email) {
        await refresh();
        alert(`✅ Successfully connected ${answer.connected_email}`);
      } else
        throw new Error(
          answer.error || answer.error_message || "Connection incomplete",
        );
    } finally {
      setWaiting(false);
    }
  }

  async function connectBrowser() {
    const redirect = redirectUri(false);
    sessionStorage.setItem(REDIRECT_KEY, redirect);
    const popup = window.open(
      consentUrl(redirect),
      "Gmail OAuth",
      "width=600,height=700",
    );
    if (!popup)
      throw new Error("Popup blocked. Please allow popups for this site.");
    await new Promise<void>((resolve) => {
      // The callback page posts its code and then closes itself: its message may still wait
      // in this page's queue when the window is first seen closed, so one more look is taken
      // before giving up on it.
      let closedSeen = false;
      const closedCheck = setInterval(() => {
        if (!popup.closed) return;
        if (closedSeen) finish();
        closedSeen = true;
      }, 500);
      const onMessage = async (event: MessageEvent) => {
        // Only the callback page of this very origin may hand over a code.
        if (
          event.origin !== window.location.origin ||
          event.data?.type !== "oauth_callback"
        )
          return;
        finish();
        popup.close();
        if (event.data.error)
          return alert(`❌ OAuth error: ${String(event.data.error)}`);
        try {
          const a = await connectWithCode(String(event.data.code), redirect);
          if (
            a.success &&
            a.stage === "verified_persisted" &&
            a.token_saved &&
            a.connected_email &&
            a.token_expires_at
          ) {
            const list = await emailConnectionStatus();
            setConnections(list);
            await new Promise((r) => setTimeout(r, 500));
            const saved = list.find(
              (c) => c.provider === "gmail" && c.token_saved === true,
            );
            alert(
              saved
                ? `✅ Successfully connected ${a.connected_email}\n✓ Token saved and verified\n✓ Expires: ${new Date(a.token_expires_at).toLocaleString()}`
                : "The connection succeeded but was not found after the refresh.",
            );
          } else {
            alert(
              `❌ ${a.error ?? "Connection failed"} (stage: ${a.stage}, token_saved: ${a.token_saved}, connected_email: ${a.connected_email})`,
            );
          }
        } catch (e) {
          alert(`❌ Connection failed: ${messageOf(e)}`);
        }
      };
      function finish() {
        clearInterval(closedCheck);
        window.removeEventListener("message", onMessage);
        resolve();
      }
      window.addEventListener("message", onMessage);
    });
  }

  async function connect(provider: "gmail" | "microsoft") {
    if (provider === "microsoft")
      return alert("Microsoft/Outlook connection coming soon");
    setBusy(provider);
    try {
      if (isDesktopHost()) await connectDesktop();
      else await connectBrowser();
    } catch (e) {
      alert(`Connection failed: ${messageOf(e)}`);
    } finally {
      setBusy(null);
    }
  }

  async function disconnect(provider: string) {
    const ok = await confirm({
      title: "Disconnect Email",
      message: `Disconnect ${provider}? You will not be able to send emails as yourself until reconnected.`,
      confirmText: "Disconnect",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!ok) return;
    await edgeFunctions.disconnectEmailProvider({ provider });
    await refresh();
  }

  async function toggleDiagnostics() {
    const next = !showDiagnostics;
    setShowDiagnostics(next);
    if (next)
      setDiagnostics(
        ((await edgeFunctions.getOAuthDiagnostics({})).data as Record<
          string,
          unknown
        >) ?? {},
      );
  }

  const row = (
    provider: "gmail" | "microsoft",
    label: string,
    connectLabel: string,
  ) => {
    const c = connected(provider);
    return (
      <div className="flex items-center justify-between rounded border p-3">
        <div>
          <div className="font-medium">{label}</div>
          <div className="text-sm text-muted-foreground">
            {c ? String(c.connected_email ?? "") : "Not connected"}
          </div>
          {c && (
            <div className="text-xs">
              Last sync:{" "}
              {c.last_sync
                ? new Date(String(c.last_sync)).toLocaleString()
                : "N/A"}
            </div>
          )}
        </div>
        {c ? (
          <Button variant="outline" onClick={() => disconnect(provider)}>
            Disconnect
          </Button>
        ) : waiting && busy === provider ? (
          <div className="flex items-center gap-2 text-sm">
            <Loader2 className="h-4 w-4 animate-spin" /> Waiting for browser
            sign-in…
            <Button variant="ghost" onClick={() => (cancelled.current = true)}>
              Cancel
            </Button>
          </div>
        ) : (
          <Button
            // The second click of a double click is the first one again: one attempt, one notice.
            onClick={(e) => (e.detail < 2 ? connect(provider) : undefined)}
            disabled={busy !== null}
          >
            {busy === provider && (
              <Loader2 className="mr-2 h-4 w-4 animate-spin" />
            )}
            {connectLabel}
          </Button>
        )}
      </div>
    );
  };

  const d = diagnostics ?? {};
  return (
    <Card>
      <CardHeader>
        <CardTitle>Connected Email</CardTitle>
        <CardDescription>
          Send emails as yourself from Advancing conversations
        </CardDescription>
      </CardHeader>
      <CardContent className="space-y-3">
        {row("gmail", "Gmail", "Connect Gmail")}
        {row("microsoft", "Microsoft / Outlook", "Connect Outlook")}
        <div className="rounded bg-muted p-3 text-sm">
          <strong>Why connect?</strong> When you connect your email, messages in
          Advancing conversations will be sent directly from your mailbox.
          Replies from promoters will sync back into the app automatically.
        </div>
        {isAdmin && (
          <div className="space-y-2 text-xs">
            <Button variant="ghost" size="sm" onClick={toggleDiagnostics}>
              {showDiagnostics ? "Hide" : "Show"} OAuth Diagnostics
            </Button>
            {showDiagnostics && (
              <div className="space-y-1 rounded border p-2 font-mono">
                <div>Current Environment: {window.location.origin}</div>
                <div>
                  Frontend Auth Request:{" "}
                  {sessionStorage.getItem(REDIRECT_KEY) ?? "Not yet requested"}
                </div>
                <div>
                  Backend Token Exchange:{" "}
                  {String(d.redirect_uri_token ?? "N/A")}
                </div>
                <div>client_id: ...{String(d.client_id_last4 ?? "N/A")}</div>
                <div>Scopes Requested: {String(d.scopes_requested ?? "")}</div>
                <div>
                  Connection Status: token_saved{" "}
                  {d.token_saved ? "✅ true" : "❌ false"},{" "}
                  {d.connected_email ? String(d.connected_email) : "❌ None"},{" "}
                  {d.token_expires_at
                    ? `✅ ${new Date(String(d.token_expires_at)).toLocaleString()}`
                    : "❌ N/A"}
                </div>
                {Boolean(d.last_error) && (
                  <div>
                    Last Error: {String(d.last_error_code ?? "")}{" "}
                    {String(d.last_error_message ?? "")}
                  </div>
                )}
                <div>✓ Success Criteria:</div>
                <div>- Frontend & backend redirect_uri must match</div>
                <div>- token_saved must be true</div>
                <div>- connected_email must be populated</div>
                <div>- Connection persists after page refresh</div>
              </div>
            )}
          </div>
        )}
      </CardContent>
    </Card>
  );
}
