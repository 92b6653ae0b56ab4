// The pieces every read-only share-link dialog shows: the expiry choices, the error box, the
// link's optional password, the link shown once after it is made, and one listed link's expiry
// and views.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { openExternal } from "../links";
import { Button } from "../ui/Button";
import { Input, Label } from "../ui/Input";
import { useConfirm } from "../confirm/ConfirmProvider";
import { useOnceSubmit } from "../forms/once";

export const SHARE_EXPIRY_OPTIONS = [
  { value: "7d", label: "7 days" },
  { value: "30d", label: "30 days" },
  { value: "18m", label: "18 months" },
  { value: "never", label: "Never" },
] as const;

/** What the share functions list about one live link. */
export interface ListedShare {
  id: string;
  is_locked: boolean;
  has_password: boolean;
  expires_at: string | null;
  view_count: number;
  last_viewed_at: string | null;
}

export const shareErrorText = (e: unknown) =>
  e instanceof Error ? e.message : String(e);

export function ShareError({
  error,
  onDismiss,
}: {
  error: string | null;
  onDismiss: () => void;
}) {
  if (!error) return null;
  return (
    <div
      role="alert"
      className="flex items-center justify-between rounded bg-red-100 p-2 text-sm text-red-800"
    >
      {error}
      <Button size="sm" variant="ghost" onClick={onDismiss}>
        Dismiss
      </Button>
    </div>
  );
}

/** The new link, shown once: copy it, open it, or start another. */
export function CreatedShareLink({
  url,
  onAnother,
  onError,
}: {
  url: string;
  onAnother: () => void;
  onError: (message: string) => void;
}) {
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(url);
      setCopied(true);
      setTimeout(() => setCopied(false), 2_500);
    } catch (e) {
      onError(`Copy failed: ${shareErrorText(e)}`);
    }
  };
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm">
        Share link created. Copy it now — for security, this URL is shown{" "}
        <strong>once only</strong>.
      </p>
      <Input
        aria-label="Share link"
        readOnly
        value={url}
        onFocus={(e) => e.currentTarget.select()}
      />
      <div className="flex gap-2">
        <Button onClick={() => copy()}>{copied ? "Copied" : "Copy"}</Button>
        <Button variant="outline" onClick={() => openExternal(url)}>
          Open in new tab
        </Button>
        <Button variant="outline" onClick={onAnother}>
          Create another
        </Button>
      </div>
    </div>
  );
}

const expiryDate = (iso: string) =>
  new Date(iso).toLocaleDateString("en-GB", {
    day: "2-digit",
    month: "short",
    year: "numeric",
  });

/** One listed link: what it is (`title`), its expiry and views, and its revoke button. */
export function ListedShareRow({
  share,
  title,
  onRevoke,
}: {
  share: ListedShare;
  title: ReactNode;
  onRevoke: () => void;
}) {
  const s = share;
  return (
    <div
      data-testid="active-share"
      className="flex items-center justify-between rounded border p-2 text-sm"
    >
      <div>
        <div>
          {title}
          {s.is_locked && <span title="Locked snapshot"> locked</span>}
          {s.has_password && <span title="Password protected"> password</span>}
        </div>
        <div className="text-xs">
          Expires {s.expires_at ? expiryDate(s.expires_at) : "Never"} •{" "}
          {s.view_count} view{s.view_count === 1 ? "" : "s"}
        </div>
        <div className="text-xs">
          {s.last_viewed_at
            ? `Last viewed ${new Date(s.last_viewed_at).toLocaleString("en-GB")}`
            : "Not yet viewed"}
        </div>
      </div>
      <Button
        size="sm"
        variant="ghost"
        title="Revoke this share"
        onClick={onRevoke}
      >
        Revoke
      </Button>
    </div>
  );
}

/**
 * The optional password a share link is made with. It is a new password for the link, so the
 * browser is told not to fill in the user's own.
 */
export function SharePasswordField({
  id,
  value,
  onValue,
}: {
  id: string;
  value: string;
  onValue: (value: string) => void;
}) {
  return (
    <>
      <Label htmlFor={id}>Password (optional)</Label>
      <Input
        id={id}
        type="password"
        autoComplete="new-password"
        maxLength={64}
        placeholder="Leave blank for no password"
        value={value}
        onChange={(e) => onValue(e.target.value)}
      />
      <p className="text-xs text-muted-foreground">
        If set, the recipient's browser will prompt them for the password.
      </p>
    </>
  );
}

/** The confirmation both dialogs ask before revoking a link. */
export const REVOKE_SHARE_CONFIRM = {
  title: "Revoke share?",
  message: "The link will stop working immediately for anyone who has it.",
  confirmText: "Revoke",
  cancelText: "Cancel",
  destructive: true,
} as const;

type ShareCall = (
  body: Record<string, unknown>,
) => Promise<Record<string, unknown>>;

/**
 * A share dialog's state and its calls of the share function `call` (stable across renders):
 * the live links listed with `listBody`, creating one (its URL shown once), revoking one after
 * asking, and the error box's text.
 */
export function useShareLinks<S extends ListedShare>(
  call: ShareCall,
  listBody: Record<string, unknown>,
) {
  const confirm = useConfirm();
  const [shares, setShares] = useState<S[]>([]);
  const [listing, setListing] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const listKey = JSON.stringify(listBody);
  const list = useCallback(async () => {
    setListing(true);
    try {
      const answer = await call({ action: "list", ...JSON.parse(listKey) });
      setShares((answer.shares as S[]) ?? []);
    } catch (e) {
      setError(`Couldn't load active shares: ${shareErrorText(e)}`);
    } finally {
      setListing(false);
    }
  }, [call, listKey]);
  const create = async (body: Record<string, unknown>) => {
    setGenerating(true);
    try {
      const answer = await call({ action: "create", ...body });
      setUrl(String(answer.url ?? ""));
      void list();
    } catch (e) {
      setError(`Couldn't create share: ${shareErrorText(e)}`);
    } finally {
      setGenerating(false);
    }
  };
  const revoke = async (share: S) => {
    if (!(await confirm(REVOKE_SHARE_CONFIRM))) return;
    try {
      await call({ action: "revoke", share_id: share.id });
      void list();
    } catch (e) {
      setError(`Couldn't revoke: ${shareErrorText(e)}`);
    }
  };
  return {
    shares,
    listing,
    generating,
    url,
    setUrl,
    error,
    setError,
    list,
    create,
    revoke,
  };
}

/** A recipient's password form on a public share page. */
export function SharePasswordForm({
  title,
  submitText,
  error,
  onSubmit,
}: {
  title: string;
  submitText: string;
  error: string | null;
  onSubmit: (password: string) => Promise<unknown>;
}) {
  const [password, setPassword] = useState("");
  const send = useOnceSubmit(() => onSubmit(password));
  return (
    <form
      className="mx-auto flex w-full max-w-sm flex-col gap-2 rounded border bg-white p-4"
      onSubmit={send.onSubmit}
    >
      <h1 className="text-lg font-semibold">{title}</h1>
      <Label htmlFor="share-open-password">Password</Label>
      <Input
        id="share-open-password"
        type="password"
        maxLength={64}
        className="bg-white text-slate-900"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      {error && (
        <p role="alert" className="text-sm text-red-700">
          {error}
        </p>
      )}
      <Button type="submit" disabled={!password || send.busy}>
        {submitText}
      </Button>
    </form>
  );
}

export const DEAD_SHARE_LINK = "This share link is not valid or has expired";

export type PublicShareState<T> =
  | { kind: "loading" }
  | { kind: "password"; error: string | null }
  | { kind: "failed"; message: string }
  | { kind: "shown"; value: T };

/**
 * A public page's reading of its link: `read` (password) asks the server, which checks the token,
 * its expiry and revocation and the password; a refusal with status 401 asks for the password.
 * `read` must keep its identity while the token does.
 */
export function usePublicShare<T>(
  token: string,
  read: (password: string) => Promise<T>,
) {
  const [state, setState] = useState<PublicShareState<T>>({ kind: "loading" });
  const open = useCallback(
    async (password: string) => {
      if (!token) {
        setState({ kind: "failed", message: DEAD_SHARE_LINK });
        return;
      }
      try {
        setState({ kind: "shown", value: await read(password) });
      } catch (e) {
        if ((e as { status?: unknown } | null)?.status === 401) {
          setState({
            kind: "password",
            error: password ? shareErrorText(e) : null,
          });
          return;
        }
        setState({ kind: "failed", message: shareErrorText(e) });
      }
    },
    [token, read],
  );
  useEffect(() => {
    void open("");
  }, [open]);
  return { state, open };
}

/** A public share page's states before its content: loading, refused, asking for the password. */
export function PublicShareStatus<T>({
  state,
  loadingText,
  passwordTitle,
  submitText,
  onPassword,
}: {
  state: PublicShareState<T>;
  loadingText: string;
  passwordTitle: string;
  submitText: string;
  onPassword: (password: string) => Promise<unknown>;
}) {
  if (state.kind === "loading") return <p>{loadingText}</p>;
  if (state.kind === "failed")
    return (
      <div role="alert" className="rounded border bg-white p-4">
        {state.message}
      </div>
    );
  if (state.kind === "password")
    return (
      <SharePasswordForm
        title={passwordTitle}
        submitText={submitText}
        error={state.error}
        onSubmit={onPassword}
      />
    );
  return null;
}
