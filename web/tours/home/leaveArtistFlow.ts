import { messageOf, normalizedEmail, type ArtistRecord } from "./types";
import type { ConfirmRequest } from "../../kit";

/** The owner cannot leave: the button is hidden only when both e-mails are known and equal. */
export function canLeaveArtist(
  userEmail: unknown,
  artist: ArtistRecord,
): boolean {
  const me = normalizedEmail(userEmail);
  const owner = normalizedEmail(artist.owner_email);
  return !(me !== "" && owner !== "" && me === owner);
}

export interface LeaveDeps {
  confirm(request: ConfirmRequest): Promise<boolean>;
  leaveArtist(artistId: string): Promise<void>;
  invalidateModuleAccessCache(): void;
  setLeaving(artistId: string | null): void;
  removeFromGrid(artistId: string): void;
  alert(message: string): void;
}

/** Asks, then leaves; the grid loses the tile only after the backend let the user go. */
export async function leaveArtistWithConfirm(
  artist: ArtistRecord,
  deps: LeaveDeps,
): Promise<boolean> {
  const name = typeof artist.name === "string" ? artist.name : "";
  const yes = await deps.confirm({
    title: `Leave ${name}?`,
    message: `You'll no longer see ${name} on your home page. An admin can add you back later if needed.`,
    confirmText: "Leave",
    cancelText: "Cancel",
    destructive: true,
  });
  if (!yes) return false;
  deps.setLeaving(artist.id);
  try {
    await deps.leaveArtist(artist.id);
    deps.removeFromGrid(artist.id);
    deps.invalidateModuleAccessCache();
    return true;
  } catch (e) {
    deps.alert(`Couldn't leave: ${messageOf(e)}`);
    return false;
  } finally {
    deps.setLeaving(null);
  }
}
