/**
 * Questions and notices of the sync components. Inside the desktop host the page's confirm
 * answers with a promise; awaiting it works for both forms.
 */
export async function askUser(question: string): Promise<boolean> {
  return Boolean(
    await Promise.resolve(
      window.confirm(question) as boolean | Promise<boolean>,
    ),
  );
}

export function tellUser(message: string): void {
  window.alert(message);
}

/** Support address named in the banner's diagnostic message (a build-time setting). */
export function supportEmail(): string {
  const env = import.meta.env as Record<string, string | undefined>;
  return env.VITE_SUPPORT_EMAIL ?? "support";
}
