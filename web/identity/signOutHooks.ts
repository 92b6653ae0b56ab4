// Work other features need done before a sign-out, while the session can still reach the
// backend (forgetting what they registered for this device). Features register here, so that
// identity depends on none of them.

type SignOutHook = () => Promise<void>;

const hooks = new Set<SignOutHook>();

/** Runs `hook` before every sign-out from now on; returns what removes it. */
export function onSignOut(hook: SignOutHook): () => void {
  hooks.add(hook);
  return () => hooks.delete(hook);
}

/** Runs the registered hooks one after another; a failing hook does not stop the sign-out. */
export async function runSignOutHooks(): Promise<void> {
  for (const hook of [...hooks]) await hook().catch(() => undefined);
}
