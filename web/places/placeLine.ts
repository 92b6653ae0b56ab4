/** "<city>, <country>" of a place, leaving out whichever part is blank: never "Hull,". */
export function placeLine(city: unknown, country: unknown): string {
  return [city, country]
    .map((p) => (typeof p === "string" ? p.trim() : ""))
    .filter(Boolean)
    .join(", ");
}
