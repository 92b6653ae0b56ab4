/**
 * A failure's text as a user reads it. A request the server never answered reaches the page as
 * the transport's own words ("AbortError: Network timeout", "TypeError: Failed to fetch"): they
 * are said plainly instead. Any other text (the server's own reason) is kept as it is.
 */
const TRANSPORT: [RegExp, string][] = [
  [
    /\b(?:AbortError: )?Network timeout\b/g,
    "The server did not answer in time; try again",
  ],
  [
    /\b(?:(?:TypeError|FetchError): )?(?:Failed to fetch|NetworkError when attempting to fetch resource\.?|Load failed)/g,
    "The server could not be reached; try again",
  ],
];

export function failureWords(text: string): string {
  return TRANSPORT.reduce((t, [raw, words]) => t.replace(raw, words), text);
}
