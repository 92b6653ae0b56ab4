/**
 * Background for an artist tile that has no logo. The colour is picked by a
 * small string hash so that a given name always lands on the same gradient,
 * on every device and after every reload.
 */
export const ARTIST_GRADIENTS: readonly string[] = [
  "linear-gradient(135deg, #a78bfa 0%, #ec4899 100%)",
  "linear-gradient(135deg, #34d399 0%, #06b6d4 100%)",
  "linear-gradient(135deg, #f59e0b 0%, #ef4444 100%)",
  "linear-gradient(135deg, #60a5fa 0%, #8b5cf6 100%)",
  "linear-gradient(135deg, #fbbf24 0%, #f97316 100%)",
  "linear-gradient(135deg, #14b8a6 0%, #6366f1 100%)",
];

/**
 * Hash over the UTF-16 code units of `name`. Only the shift is done in 32-bit
 * integer arithmetic; the subtraction and addition stay in double precision,
 * so the value can leave the int32 range (it is truncated again on the next
 * round by the shift). Tiles must keep their colour across versions, so keep this exact rule.
 */
export function artistNameHash(name: string | null | undefined): number {
  let h = 0;
  const text = name ?? "";
  for (let i = 0; i < text.length; i++) {
    h = ((h | 0) << 5) - h + text.charCodeAt(i);
  }
  return h;
}

/** Gradient for an artist without a logo; an empty or missing name gets the first one. */
export function artistGradient(name: string | null | undefined): string {
  if (!name) return ARTIST_GRADIENTS[0];
  const index = Math.abs(artistNameHash(name)) % ARTIST_GRADIENTS.length;
  return ARTIST_GRADIENTS[index] ?? ARTIST_GRADIENTS[0];
}

/** The letter shown on a tile without a logo. */
export function artistInitial(name: string | null | undefined): string {
  return name ? name.charAt(0).toUpperCase() : "?";
}
