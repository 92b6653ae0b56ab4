// The tour page header's way into the tour's fleet: a "Fleet" pill, or an icon when compact.
import { useState } from "react";
import { Truck } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
} from "../../../kit";
import { TourFleetPanel } from "./TourFleetPanel";

export function TourFleetButton({
  tourId,
  artistId,
  canEdit,
  lightMode = false,
  compact = false,
}: {
  tourId: string;
  artistId: string | null;
  canEdit: boolean;
  lightMode?: boolean;
  compact?: boolean;
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      {compact ? (
        <Button
          size="icon"
          variant="ghost"
          title="Tour fleet"
          aria-label="Tour fleet"
          onClick={() => setOpen(true)}
        >
          <Truck className="h-4 w-4" />
        </Button>
      ) : (
        <Button
          size="sm"
          variant="outline"
          className={
            lightMode ? "rounded-full bg-white text-slate-900" : "rounded-full"
          }
          onClick={() => setOpen(true)}
        >
          <Truck className="mr-1 h-4 w-4" />
          Fleet
        </Button>
      )}
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="max-w-xl" aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle className="sr-only">Fleet for this tour</DialogTitle>
          </DialogHeader>
          {open && (
            <TourFleetPanel
              tourId={tourId}
              artistId={artistId}
              canEdit={canEdit}
            />
          )}
        </DialogContent>
      </Dialog>
    </>
  );
}
