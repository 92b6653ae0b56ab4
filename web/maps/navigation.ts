// Links that open an address in a navigation app, and the coordinate look-up the apps that
// need coordinates depend on. The services' addresses are build-time settings.
import { geocodeAddress } from "./geocode";

export interface Coordinates {
  latitude: number;
  longitude: number;
}

export interface NavigationApp {
  key: "google" | "waze" | "apple" | "tomtom" | "uber" | "bolt";
  label: string;
  needsCoordinates: boolean;
}

export const NAVIGATION_APPS: readonly NavigationApp[] = [
  { key: "google", label: "Google Maps", needsCoordinates: false },
  { key: "waze", label: "Waze", needsCoordinates: false },
  { key: "apple", label: "Apple Maps", needsCoordinates: false },
  { key: "tomtom", label: "TomTom", needsCoordinates: true },
  { key: "uber", label: "Uber", needsCoordinates: true },
  { key: "bolt", label: "Bolt", needsCoordinates: true },
];

/** The link that opens the destination in one app (coordinates for the apps that need them). */
export function navigationLink(
  app: NavigationApp["key"],
  target: { address: string; label?: string },
  at: Coordinates | null,
): string {
  const q = encodeURIComponent(target.address);
  const named = encodeURIComponent(target.label || target.address);
  const lat = at?.latitude ?? 0;
  const lng = at?.longitude ?? 0;
  switch (app) {
    case "google":
      return `https://www.google.com/maps/search/?api=1&query=${q}`;
    case "waze":
      return `https://waze.com/ul?q=${q}&navigate=yes`;
    case "apple":
      return `https://maps.apple.com/?q=${q}`;
    case "tomtom":
      return `tomtomgo://x-callback-url/navigate?destination=${lat},${lng}${named ? `&name=${named}` : ""}`;
    case "uber":
      return (
        `https://m.uber.com/ul/?action=setPickup&pickup=my_location` +
        `&dropoff[latitude]=${lat}&dropoff[longitude]=${lng}` +
        (named ? `&dropoff[formatted_address]=${named}` : "")
      );
    case "bolt":
      return `https://bolt.eu/en/rides/?destination_lat=${lat}&destination_lng=${lng}`;
  }
}

/** The coordinates of an address from the place-search service, or null on a miss or failure. */
export async function lookUpCoordinates(
  address: string,
): Promise<Coordinates | null> {
  const hit = await geocodeAddress(address);
  return hit ? { latitude: hit.lat, longitude: hit.lng } : null;
}
