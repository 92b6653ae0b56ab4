/** The digits of a phone number for messaging links, or null (default country code 44). */
export function normalisePhoneForMessaging(
  phone: string | null | undefined,
  defaultCountryCode = "44",
): string | null {
  if (!phone || !phone.trim()) return null;
  let kept = phone.replace(/[^\d+]/g, "");
  if (!kept) return null;
  if (kept.startsWith("00")) kept = "+" + kept.slice(2);
  if (kept.startsWith("+")) return kept.slice(1).replace(/\+/g, "") || null;
  if (kept.startsWith("0")) return defaultCountryCode + kept.slice(1);
  return defaultCountryCode + kept;
}
