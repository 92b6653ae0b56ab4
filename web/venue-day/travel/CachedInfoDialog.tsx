import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../kit";

export interface CachedInfo {
  address?: unknown;
  phone?: unknown;
  website?: unknown;
}

/**
 * The question Auto-Fill asks when the shared cache holds details another user saved: use them,
 * or look the place up afresh.
 */
export function CachedInfoDialog<T extends CachedInfo>({
  kind,
  offer,
  onClose,
  onRefresh,
  onUse,
}: {
  kind: "Hotel" | "Venue";
  offer: T | null;
  onClose: () => void;
  onRefresh: () => void;
  onUse: (offer: T) => void;
}) {
  const line = (label: string, value: unknown) =>
    value ? (
      <p>
        {label}: {String(value)}
      </p>
    ) : null;
  return (
    <Dialog open={!!offer} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{kind} Info Found</DialogTitle>
        </DialogHeader>
        <p>
          We found {kind.toLowerCase()} details saved by another user. Would you
          like to use this information?
        </p>
        {line("Address", offer?.address)}
        {line("Phone", offer?.phone)}
        {line("Website", offer?.website)}
        <DialogFooter>
          <Button
            variant="outline"
            onClick={() => {
              onClose();
              onRefresh();
            }}
          >
            Refresh from Google
          </Button>
          <Button
            onClick={() => {
              if (offer) onUse(offer);
              onClose();
            }}
          >
            Use This Info
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
