import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Loader2, Trash2 } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { canDeleteTourForArtist } from "../../identity";
import { deleteTourRecords } from "../data";

const log = createLogger("DeleteTourButton");

/**
 * Deletes the whole tour with its records in every module, after a confirmation. Offered to the
 * artist's owner or admin, or to a profile admin when the tour has no artist.
 */
export function DeleteTourButton({
  tour,
  isProfileAdmin,
}: {
  tour: { id: string; name?: unknown; artist_id?: unknown };
  isProfileAdmin: boolean;
}) {
  const navigate = useNavigate();
  const artistId = typeof tour.artist_id === "string" ? tour.artist_id : "";
  const [allowed, setAllowed] = useState(false);
  const [open, setOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  useEffect(() => {
    let live = true;
    const decide = artistId
      ? canDeleteTourForArtist(artistId).catch(() => false)
      : Promise.resolve(isProfileAdmin);
    void decide.then((ok) => {
      log.info("canDeleteTourForArtist:", ok);
      if (live) setAllowed(ok);
    });
    return () => {
      live = false;
    };
  }, [artistId, isProfileAdmin]);
  if (!allowed) return null;

  const run = async () => {
    setDeleting(true);
    try {
      await deleteTourRecords(tour.id);
      setOpen(false);
      void navigate("/quelvar");
    } catch (e) {
      log.error("Failed to delete tour:", e);
      window.alert("Failed to delete tour. Please try again.");
    } finally {
      setDeleting(false);
    }
  };
  return (
    <>
      <Button size="sm" variant="destructive" onClick={() => setOpen(true)}>
        <Trash2 className="mr-1 h-4 w-4" />
        Delete Tour
      </Button>
      <Dialog open={open} onOpenChange={(o) => !deleting && setOpen(o)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Delete Tour Permanently?</DialogTitle>
            <DialogDescription>
              This will permanently delete "{String(tour.name ?? "")}" and ALL
              associated data across ALL modules:
            </DialogDescription>
          </DialogHeader>
          <div className="space-y-1 text-sm">
            <p className="font-semibold">This will delete:</p>
            <ul className="list-disc pl-5">
              <li>All budget data (salaries, accommodations, expenses)</li>
              <li>All "On The Road" cash &amp; expenses</li>
              <li>All "Quelvar" schedules, contacts, and venue details</li>
              <li>All venues and income records</li>
            </ul>
            <p className="font-semibold text-red-600">
              ⚠️ This action cannot be undone
            </p>
          </div>
          <DialogFooter>
            <Button
              variant="outline"
              disabled={deleting}
              onClick={() => setOpen(false)}
            >
              Cancel
            </Button>
            <Button
              variant="destructive"
              disabled={deleting}
              onClick={() => run()}
            >
              {deleting && <Loader2 className="mr-1 h-4 w-4 animate-spin" />}
              {deleting ? "Deleting..." : "Delete Permanently"}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
