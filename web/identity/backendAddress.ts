/** The backend's base address, as the backend client was built with it. */
export function backendBaseUrl(): string {
  const env = import.meta.env as Record<string, string | undefined>;
  return (env.VITE_SUPABASE_URL || "http://127.0.0.1:54321").replace(
    /\/+$/,
    "",
  );
}
