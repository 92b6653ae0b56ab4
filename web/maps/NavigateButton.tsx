import { useState } from "react";
import { Navigation } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  SUPPORT_EMAIL,
} from "../kit";
import { HostShell, isDesktopHost } from "../data/host";
import {
  navigationLink,
  NAVIGATION_APPS,
  lookUpCoordinates,
  type Coordinates,
  type NavigationApp,
} from "./navigation";

const MISS =
  "Couldn't look up coordinates for this address — try Google, Apple Maps, or Waze instead. If this address is important and you're online, let support know";

async function openLink(url: string) {
  if (isDesktopHost()) {
    try {
      await HostShell.open(url);
      return;
    } catch {
      // fall through to a new window
    }
  }
  window.open(url, "_blank", "noopener");
}

/** A button that opens an address in a navigation app of the user's choice. */
export function NavigateButton({
  address,
  latitude,
  longitude,
  compact = false,
  label,
  title,
  onCoordsResolved,
}: {
  address: string;
  /** Stored coordinates; anything but two numbers counts as none. */
  latitude?: unknown;
  longitude?: unknown;
  compact?: boolean;
  label?: string;
  title?: string;
  onCoordsResolved?: (c: Coordinates) => unknown;
}) {
  const [open, setOpen] = useState(false);
  const [looking, setLooking] = useState<NavigationApp | null>(null);
  const coordinates = async (): Promise<Coordinates | null> => {
    if (typeof latitude === "number" && typeof longitude === "number")
      return { latitude, longitude };
    const found = await lookUpCoordinates(address);
    if (found)
      try {
        await onCoordsResolved?.(found);
      } catch {
        // the caller's record is only a convenience
      }
    return found;
  };
  const choose = async (app: NavigationApp) => {
    let coords: Coordinates | null = null;
    if (app.needsCoordinates) {
      setLooking(app);
      try {
        coords = await coordinates();
      } finally {
        setLooking(null);
      }
      if (!coords) {
        window.alert(`${MISS} (${SUPPORT_EMAIL})`);
        return;
      }
    }
    await openLink(navigationLink(app.key, { address, label }, coords));
    setOpen(false);
  };
  const heading = label ? `Navigate to ${label}` : "Choose Navigation App";
  return (
    <>
      {compact ? (
        <Button
          size="icon"
          variant="ghost"
          title={title ?? "Navigate"}
          onClick={() => setOpen(true)}
        >
          <Navigation className="h-4 w-4" />
        </Button>
      ) : (
        <Button size="sm" variant="outline" onClick={() => setOpen(true)}>
          <Navigation className="mr-1 h-4 w-4" />
          Navigate
        </Button>
      )}
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{heading}</DialogTitle>
          </DialogHeader>
          <div className="grid grid-cols-2 gap-2">
            {NAVIGATION_APPS.map((app) => (
              <Button
                key={app.key}
                variant="outline"
                disabled={looking !== null}
                onClick={() => choose(app)}
              >
                {looking === app ? "Looking up address…" : app.label}
              </Button>
            ))}
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
