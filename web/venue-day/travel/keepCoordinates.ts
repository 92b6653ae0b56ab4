// Saved hotels and venue details get the coordinates of their address, for the maps and the
// navigation apps that need them.
import { repo } from "../data";
import { geocodeIfMissing } from "../../maps/geocode";

type Row = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

/**
 * The fields to add to an update: an address that changed no longer has the old place's
 * coordinates, so they are cleared and looked up again after the save.
 */
export const coordinatesReset = (
  before: Row | null | undefined,
  address: unknown,
) =>
  before && text(before.address) !== text(address)
    ? { latitude: null, longitude: null }
    : {};

/** Looks up a saved record's address when it has no coordinates and writes them to it. */
export function keepCoordinates(entity: string, saved: Row | null | undefined) {
  if (!saved?.id) return Promise.resolve();
  return geocodeIfMissing({
    address: saved.address,
    latitude: saved.latitude,
    longitude: saved.longitude,
    onResolved: ({ lat, lng }) =>
      repo(entity).update(String(saved.id), { latitude: lat, longitude: lng }),
  });
}
